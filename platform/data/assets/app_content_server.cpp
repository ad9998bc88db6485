#include "platform/data/assets/app_content_server.h"

#include <algorithm>

#include "platform/data/assets/brotli_stream.h"
#include "platform/data/assets/content_type.h"
#include "platform/data/assets/percent_decoding.h"

namespace platform {
namespace {

constexpr std::string_view kIndexKey = "/index.html";

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The path part of a request target: no query, no fragment, rooted at "/".
std::string_view path_part(std::string_view target) {
  const auto end = target.find_first_of("?#");
  return end == std::string_view::npos ? target : target.substr(0, end);
}

std::optional<ResolvedAsset> try_key(const AssetTable& table, std::string key) {
  const auto stream = table.stream(key);
  if (!stream) return std::nullopt;
  auto bytes = brotli_decompress(*stream);
  if (!bytes) return std::nullopt;
  return ResolvedAsset{std::move(key), std::move(*bytes)};
}

// ".svg" is always typed by the requested path, so that an image element
// asking for a missing picture gets an image type and shows nothing. Bytes
// come next; then the requested extension; a request without one (such as
// "/" or "/index") takes the type of the key it was served from.
std::string content_type_for(std::string_view requested_key, const ResolvedAsset& served) {
  if (ends_with(requested_key, ".svg")) return "image/svg+xml";
  if (const auto sniffed = content_type_from_bytes(served.bytes)) return std::string(*sniffed);
  if (const auto by_request = content_type_from_extension(requested_key)) return std::string(*by_request);
  if (const auto by_served = content_type_from_extension(served.key)) return std::string(*by_served);
  return "application/octet-stream";
}

}  // namespace

std::string app_content_key(std::string_view request_path) {
  std::string_view path = path_part(request_path);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string key = percent_decode_lossy(path);
  if (key.empty()) return std::string(kIndexKey);
  if (key.front() != '/') key.insert(key.begin(), '/');
  return key;
}

std::optional<ResolvedAsset> resolve_app_content(const AssetTable& table, std::string_view key) {
  const std::string candidates[] = {std::string(key), std::string(key) + ".html",
                                    std::string(key) + "/index.html", std::string(kIndexKey)};
  for (const auto& candidate : candidates) {
    if (auto found = try_key(table, candidate)) return found;
  }
  return std::nullopt;
}

ContentSecurityPolicy page_policy(const AssetTable& table, const ContentSecurityPolicy& base_policy,
                                  std::string_view page_key) {
  ContentSecurityPolicy policy = base_policy;
  auto& sources = policy.directive("script-src").sources;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.push_back("'self'");
  const auto& global = table.script_hashes();
  sources.insert(sources.end(), global.begin(), global.end());
  const auto& own = table.page_script_hashes(page_key);
  sources.insert(sources.end(), own.begin(), own.end());
  return policy;
}

AssetResponse serve_app_content(const AssetTable& table, const ContentSecurityPolicy& base_policy,
                                std::string_view request_path) {
  const std::string key = app_content_key(request_path);
  auto served = resolve_app_content(table, key);
  AssetResponse response;
  if (!served) {
    // Only a table without a usable index page gets here.
    response.status = 404;
    response.set_header("Content-Type", "text/plain");
    return response;
  }
  response.set_header("Content-Type", content_type_for(key, *served));
  if (ends_with(served->key, ".html")) {
    // A page goes out as UTF-8 text, invalid sequences replaced.
    const std::string text = make_valid_utf8(
        std::string_view(reinterpret_cast<const char*>(served->bytes.data()), served->bytes.size()));
    served->bytes.assign(text.begin(), text.end());
    response.set_header("Content-Security-Policy", page_policy(table, base_policy, served->key).to_header());
  }
  response.body = std::move(served->bytes);
  return response;
}

}  // namespace platform
