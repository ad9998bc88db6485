#include "src/database/checksum.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace vormix::database {

Checksum sha384(std::string_view text) {
  Checksum sum{};
  unsigned int size = 0;
  // EVP_Digest is the one-shot form; it fails only when OpenSSL itself is broken.
  if (EVP_Digest(text.data(), text.size(), sum.data(), &size, EVP_sha384(), nullptr) != 1 ||
      size != sum.size()) {
    throw std::runtime_error("SHA-384 digest failed");
  }
  return sum;
}

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0f];
  }
  return hex;
}

}  // namespace vormix::database
