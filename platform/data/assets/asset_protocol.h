#pragma once
// Serves local files to pages, inside a scope of allowed path globs.
//
// A file URL carries the file's absolute path percent-encoded as a single
// segment ("/%2Fhome%2Fme%2Fa.png"). The decoded path is refused when it has
// a ".." component; otherwise it is made absolute and canonical (symbolic
// links resolved) and must match an allowed glob and no denied glob. A path
// outside the scope is answered with status 403 and an empty body.
//
// A file's bytes are not read here: the response carries the open file and
// the byte range to send (AssetResponse::file), so any size streams. Every
// response carries kAssetFilePolicy: an HTML or SVG file of the scope that
// is opened as a document shows its content but runs no script.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/assets/asset_response.h"

namespace platform {

inline constexpr const char* kAssetFilePolicy =
    "default-src 'none'; img-src 'self' data:; media-src 'self'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; sandbox";

// The answer to a request the handler will not serve at all (403, empty).
AssetResponse refused_asset_request();

struct AssetScope {
  // Absolute globs with every variable already resolved. "*" matches within
  // one path component, "**" any number of components, and no wildcard
  // matches a component that begins with ".".
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Whether a canonical absolute path lies inside the scope.
bool scope_allows(const AssetScope& scope, std::string_view canonical_path);

// `request_path`: the path of the request URI, still percent-encoded.
// `range_header`: the request's "Range" header, when it has one. Answers
// 200 with the whole file, 206 with one requested byte range, 416 for a
// range that lies past the end, 403 (empty body) outside the scope or for a
// ".." component, 400 for a path that does not decode, 404 for a path in
// scope that names no regular file.
AssetResponse serve_asset_file(const AssetScope& scope, std::string_view request_path,
                               std::optional<std::string_view> range_header = std::nullopt);

}  // namespace platform
