/*
 * Turns percent escapes back into bytes through one shared escape reader, with a strict decoder
 * that gives up on a bad escape and a lossy one that keeps it and then repairs the result as
 * UTF-8.
 */
#include "platform/data/assets/percent_decoding.h"

#include <glib.h>

#include <memory>

namespace platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the escape that starts at text[i], or -1 when there is none.
int escape_at(std::string_view text, std::size_t i) {
  // Both digits must lie inside the text: "%4" gives -1, while "%41" gives 4 * 16 + 1 = 65, the
  // letter A.
  if (text[i] != '%' || i + 2 >= text.size()) return -1;
  const int high = hex_value(text[i + 1]);
  const int low = hex_value(text[i + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int byte = escape_at(text, i);
    if (byte <= 0) return std::nullopt;  // malformed, or a NUL byte
    out += static_cast<char>(byte);
    i += 2;
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int byte = text[i] == '%' ? escape_at(text, i) : -1;
    // Unlike the strict decoder, zero passes here; make_valid_utf8 replaces the NUL afterwards.
    if (byte < 0) {
      out += text[i];
      continue;
    }
    out += static_cast<char>(byte);
    i += 2;
  }
  return make_valid_utf8(out);
}

std::string make_valid_utf8(std::string_view bytes) {
  // An empty view may hold a null pointer, which must not reach GLib.
  if (bytes.empty()) return {};
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
  return valid ? std::string(valid.get()) : std::string();
}

}  // namespace platform
