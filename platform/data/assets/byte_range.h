#pragma once
// The single byte range of an HTTP "Range" header.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace platform {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::uint64_t length() const { return last - first + 1; }
};

// A range that cannot be met for a body of that size (answered with 416).
struct UnsatisfiableRange {};

// What a "Range" header asks of a body of `size` bytes: one range clamped to
// the body, an unsatisfiable range, or nothing when the header is to be
// ignored (malformed, another unit, or several ranges) and the whole body
// is sent.
std::optional<std::variant<ByteRange, UnsatisfiableRange>> parse_byte_range(std::string_view header,
                                                                           std::uint64_t size);

}  // namespace platform
