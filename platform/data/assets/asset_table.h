#pragma once
// A read-only table of compressed assets, fixed when the program is built.
//
// Keys are paths that begin with "/" and are compared exactly (case
// included). Each key maps to one Brotli stream; several keys may share one
// stream when their contents are equal. Beside the streams the table keeps
// the script hashes that a content-security policy needs: one global list
// (one entry per script asset) and one list per HTML page (one entry per
// script element of that page). Every hash entry is a complete source
// expression, e.g. 'sha256-<base64>'.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class AssetTable {
 public:
  using Stream = std::span<const std::uint8_t>;

  AssetTable() = default;
  AssetTable(const AssetTable&) = delete;
  AssetTable& operator=(const AssetTable&) = delete;
  AssetTable(AssetTable&&) = default;
  AssetTable& operator=(AssetTable&&) = default;

  // Adds a key whose stream outlives the table (data compiled into the
  // program). A key added twice keeps its last stream.
  void add(std::string key, Stream brotli_stream);
  // Adds a key whose stream the table keeps itself (tools and tests).
  void add_owned(std::string key, std::vector<std::uint8_t> brotli_stream);

  void set_script_hashes(std::vector<std::string> hashes);
  void set_page_script_hashes(std::string page_key, std::vector<std::string> hashes);

  // The stored stream of `key`, or nothing when the table has no such key.
  std::optional<Stream> stream(std::string_view key) const;
  bool contains(std::string_view key) const { return stream(key).has_value(); }

  // Hashes of every script asset, in the order they were stored.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  // Hashes of the script elements of one HTML page; empty for any other key.
  const std::vector<std::string>& page_script_hashes(std::string_view page_key) const;

  // All keys, sorted; for tools, tests and diagnostics.
  std::vector<std::string> keys() const;
  std::size_t size() const { return streams_.size(); }

 private:
  // Lets the maps be searched with a string_view without building a string.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <typename V>
  using KeyMap = std::unordered_map<std::string, V, KeyHash, std::equal_to<>>;

  KeyMap<Stream> streams_;
  KeyMap<std::vector<std::string>> page_hashes_;
  std::vector<std::string> script_hashes_;
  // Owned streams; a deque never moves its elements, so spans stay valid.
  std::deque<std::vector<std::uint8_t>> owned_;
};

}  // namespace platform
