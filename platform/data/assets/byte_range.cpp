/*
 * Reads a "Range" header in two forms, the last N bytes or a start with an optional end, and
 * clamps the result to the body. Malformed text yields nothing, while a well-formed range that
 * misses the body yields UnsatisfiableRange.
 */
#include "platform/data/assets/byte_range.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace platform {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A run of decimal digits and nothing else.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A sign, trailing text or a value beyond 64 bits fails here.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::variant<ByteRange, UnsatisfiableRange>> parse_byte_range(std::string_view header,
                                                                           std::uint64_t size) {
  header = trim(header);
  constexpr std::string_view unit = "bytes=";
  if (header.substr(0, unit.size()) != unit) return std::nullopt;
  const auto range = trim(header.substr(unit.size()));
  if (range.find(',') != std::string_view::npos) return std::nullopt;
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first_text = trim(range.substr(0, dash));
  const auto last_text = trim(range.substr(dash + 1));

  if (first_text.empty()) {  // "-N": the last N bytes
    const auto suffix = number(last_text);
    if (!suffix) return std::nullopt;
    if (*suffix == 0 || size == 0) return UnsatisfiableRange{};
    // "-500" of a 200-byte body is cut to 200, giving 0 to 199.
    const auto length = std::min(*suffix, size);
    return ByteRange{size - length, size - 1};
  }
  const auto first = number(first_text);
  if (!first) return std::nullopt;
  std::uint64_t last = UINT64_MAX;
  if (!last_text.empty()) {
    const auto parsed = number(last_text);
    // A reversed range such as "5-3" counts as malformed, not as unsatisfiable.
    if (!parsed || *parsed < *first) return std::nullopt;
    last = *parsed;
  }
  // An empty body always returns here, so size - 1 below cannot wrap. For "900-" of 1000 bytes,
  // last drops from UINT64_MAX to 999.
  if (*first >= size) return UnsatisfiableRange{};
  return ByteRange{*first, std::min(last, size - 1)};
}

}  // namespace platform
