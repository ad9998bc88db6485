#pragma once
// Percent-decoding of URI paths.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Decodes every "%XX"; nothing when an escape is malformed or decodes to a
// NUL byte. The result is raw bytes (a file path need not be UTF-8).
std::optional<std::string> percent_decode(std::string_view text);

// Decodes what decodes, keeps malformed escapes as they stand, and replaces
// every invalid UTF-8 sequence (and NUL) with U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Replaces every invalid UTF-8 sequence (and NUL) with U+FFFD.
std::string make_valid_utf8(std::string_view bytes);

}  // namespace platform
