/*
 * Headers form a plain list searched from the front, and reading and setting share one case-blind
 * name comparison, so set_header never adds a second entry for a name.
 */
#include "platform/data/assets/asset_response.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for negative values, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<std::string_view> AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::string_view AssetResponse::content_type() const {
  return header("Content-Type").value_or("application/octet-stream");
}

void AssetResponse::set_header(std::string name, std::string value) {
  for (auto& [key, old] : headers) {
    if (same_name(key, name)) {
      // Only the value changes; the name keeps its first spelling and place.
      old = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace platform
