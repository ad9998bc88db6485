#pragma once
// Which requests the asset handlers answer: only those whose origin (see
// origin.h) is the scheme's "localhost": no user name, password or port. "asset://evil.test/..."
// or "asset://u:p@localhost/..." names some other place, and serving it
// would let a page dress a local file up as another origin's content.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path of `uri`, still percent-encoded, when the URI is addressed to
// localhost as above; nothing otherwise (and for a URI that does not parse).
std::optional<std::string> localhost_request_path(std::string_view uri);

}  // namespace platform
