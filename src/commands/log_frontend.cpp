/*
 * Writes a page's text to a stream as a single quoted line, whatever the text contains. The text
 * is decoded from UTF-8 one code point at a time; each is written as a short escape, as a numeric
 * escape or unchanged. Very long texts are cut into pieces first, and all pieces append to one
 * string that is printed at the end.
 */
#include "src/commands/log_frontend.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vormix {

namespace {

// Shown as \u{h}: the characters that would not show, or would attach
// themselves to the character before them, if written as they are.
bool needs_code_escape(UChar32 c) {
  // No grapheme-extending character lies below U+0300, so the comparison spares common text the
  // property lookup.
  if (c >= 0x300 && u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

void append_code_escape(std::string& out, UChar32 c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  out.append(buffer);
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

void append_quoted_piece(std::string& out, const uint8_t* bytes, int32_t length) {
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT gives a negative value for malformed bytes but still advances the index, so the loop
    // ends.
    if (c < 0) c = 0xFFFD;
    // Each continue goes on with the while loop, so these characters never reach the numeric
    // escape that control characters get below.
    switch (c) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case '\n': out.append("\\n"); continue;
      case '\r': out.append("\\r"); continue;
      case '\t': out.append("\\t"); continue;
      case 0: out.append("\\0"); continue;
      default: break;
    }
    if (needs_code_escape(c)) {
      append_code_escape(out, c);
    } else {
      append_utf8(out, c);
    }
  }
}

}  // namespace

std::string quote_for_log(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  // ICU's macros index with int32_t: very long texts go through in pieces,
  // each ending before a character's lead byte.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t piece = std::min<std::size_t>(text.size() - done, std::size_t{1} << 30);
    // Steps back while the next piece would begin with a trail byte. The lower bound of 1
    // guarantees progress even through a long run of stray trail bytes.
    if (done + piece < text.size()) {
      while (piece > 1 && U8_IS_TRAIL(bytes[done + piece])) --piece;
    }
    append_quoted_piece(out, bytes + done, static_cast<int32_t>(piece));
    done += piece;
  }
  out.push_back('"');
  return out;
}

void log_frontend(std::string_view content, std::ostream& out) {
  out << "Content: " << quote_for_log(content) << '\n' << std::flush;
}

}  // namespace vormix
