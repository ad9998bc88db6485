#pragma once
// Decompression of one complete Brotli stream (RFC 7932).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The decompressed bytes, or nothing when the stream is corrupt, truncated
// or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace platform
