// Reading UTF-8 as the web's decoder does: what is a valid sequence, whether
// a whole text is valid, and where a text may be cut without splitting one.
// Header only, so that any layer can use it without a library of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when the
// bytes there do not form one (overlong forms and surrogates included).
inline size_t utf8_sequence_length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// Whether all of `s` is valid UTF-8 (NUL included). Runs of ASCII, what
// most bodies are made of, are skipped eight bytes at a time.
inline bool is_valid_utf8(std::string_view s) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t n = utf8_sequence_length(s.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Where a piece of `s` that starts at `from` and holds at most `max_bytes`
// ends: the end of `s` when the rest fits, else the last place at or before
// `from + max_bytes` where no character is cut (at most three bytes back:
// a run of continuation bytes longer than that is no character anyway).
// `max_bytes` is at least 4, the longest character.
// Cut there, each piece decodes on its own to what its part of the whole
// decodes to: a sequence left unfinished by the cut ends in one replacement
// character, just as the byte after the cut, which cannot continue it,
// ends it in the whole.
inline size_t utf8_piece_end(std::string_view s, size_t from, size_t max_bytes) {
  if (s.size() - from <= max_bytes) return s.size();
  const size_t limit = from + max_bytes;
  const auto continuation = [&](size_t at) { return (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; };
  for (size_t cut = limit; cut > from && cut + 3 >= limit; --cut)
    if (!continuation(cut)) return cut;
  return limit;
}

}  // namespace platform
