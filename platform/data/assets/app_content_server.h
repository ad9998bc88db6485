#pragma once
// Answers the requests of the app content origin from an asset table.
//
// The request path is looked up with a fixed chain of fallbacks that always
// ends at "/index.html", the stored stream is decompressed anew for every
// request, and an HTML page goes out with the base policy plus a
// "script-src" that admits 'self', every script asset and the page's own
// script elements.
#include <optional>
#include <string>
#include <string_view>

#include "platform/data/assets/asset_response.h"
#include "platform/data/assets/asset_table.h"
#include "platform/data/assets/content_security_policy.h"

namespace platform {

// `request_path`: the path of the request URI as it arrived, still
// percent-encoded. A "?query" or "#fragment" part is ignored, and a path
// without a leading "/" is taken from the root. Never fails: a path that
// names no asset is answered with "/index.html".
AssetResponse serve_app_content(const AssetTable& table, const ContentSecurityPolicy& base_policy,
                                std::string_view request_path);

// The first lookup key of a request: one trailing "/" dropped, the rest
// percent-decoded (invalid UTF-8 replaced), an empty path as "/index.html".
std::string app_content_key(std::string_view request_path);

struct ResolvedAsset {
  std::string key;  // the served key
  std::vector<std::uint8_t> bytes;
};
// Follows the fallback chain from `key`: key, key + ".html",
// key + "/index.html", "/index.html". A stream that does not decompress
// counts as absent. Nothing only when even "/index.html" cannot be served.
std::optional<ResolvedAsset> resolve_app_content(const AssetTable& table, std::string_view key);

// The policy of one served HTML page.
ContentSecurityPolicy page_policy(const AssetTable& table, const ContentSecurityPolicy& base_policy,
                                  std::string_view page_key);

}  // namespace platform
