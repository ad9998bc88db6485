/*
 * Hashes text with GLib and writes bytes as hexadecimal, keeping no state between calls.
 */
#include "src/database/checksum.h"

#include <glib.h>

namespace vormix::database {

Checksum sha384(std::string_view text) {
  Checksum sum{};
  GChecksum* digest = g_checksum_new(G_CHECKSUM_SHA384);
  g_checksum_update(digest, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  // Goes in as the room available, 48 bytes, and comes back as the bytes written, which for
  // SHA-384 is also 48.
  gsize size = sum.size();
  g_checksum_get_digest(digest, sum.data(), &size);
  g_checksum_free(digest);
  return sum;
}

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: 0xaf gives 10, "a", and then 15, "f".
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0f];
  }
  return hex;
}

}  // namespace vormix::database
