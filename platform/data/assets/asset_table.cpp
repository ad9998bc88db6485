/*
 * Keys map to spans over compressed bytes that live either outside the table or in its own deque.
 * Lookups hand out those spans and references to the hash lists without copying the data.
 */
#include "platform/data/assets/asset_table.h"

#include <algorithm>

namespace platform {

void AssetTable::add(std::string key, Stream brotli_stream) {
  streams_.insert_or_assign(std::move(key), brotli_stream);
}

void AssetTable::add_owned(std::string key, std::vector<std::uint8_t> brotli_stream) {
  // The span must come from the stored vector, since the argument has been moved from. Adding the
  // key again redirects it, but the earlier bytes stay in owned_.
  const auto& kept = owned_.emplace_back(std::move(brotli_stream));
  add(std::move(key), Stream(kept.data(), kept.size()));
}

void AssetTable::set_script_hashes(std::vector<std::string> hashes) {
  script_hashes_ = std::move(hashes);
}

void AssetTable::set_page_script_hashes(std::string page_key, std::vector<std::string> hashes) {
  page_hashes_.insert_or_assign(std::move(page_key), std::move(hashes));
}

std::optional<AssetTable::Stream> AssetTable::stream(std::string_view key) const {
  const auto it = streams_.find(key);
  if (it == streams_.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>& AssetTable::page_script_hashes(std::string_view page_key) const {
  // A shared empty list lets an unknown page return a reference too.
  static const std::vector<std::string> none;
  const auto it = page_hashes_.find(page_key);
  return it == page_hashes_.end() ? none : it->second;
}

std::vector<std::string> AssetTable::keys() const {
  std::vector<std::string> out;
  out.reserve(streams_.size());
  for (const auto& [key, stream] : streams_) out.push_back(key);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace platform
