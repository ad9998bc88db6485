/*
 * Hashes and checks passwords, and makes tokens, token digests and public ids. Passwords get a
 * slow salted hash, while tokens, already random, get a fast one that can be looked up.
 */
#include "tools/account-service/secrets.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace account_service {

// sodium_init answers 1 when it has already run, so repeated calls succeed too.
bool init_secrets() { return sodium_init() >= 0; }

std::string hash_password(const std::string& password, PasswordHashing cost) {
  const bool minimal = cost == PasswordHashing::minimal;
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), password.data(), password.size(),
                        minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return std::string(out.data());
}

bool verify_password(const std::string& stored_hash, const std::string& password) {
  // An empty hash marks an account without a password, which no input may match.
  if (stored_hash.empty()) return false;
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(),
                                  password.size()) == 0;
}

std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The encoded length counts the closing NUL: 44 for 32 bytes, cut to 43 below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(out.find('\0'));
  return out;
}

std::string token_digest(const std::string& token) {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  // No key and no salt, so equal tokens give equal digests and a stored one can be found.
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     nullptr, 0);
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();
  return hex;
}

std::string public_id(const std::string& prefix) {
  static constexpr char alphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-";
  std::array<unsigned char, 21> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string out = prefix;
  // 256 is a multiple of 64, so the mask favours no character; byte 75 gives 11, which is 'b'.
  for (unsigned char b : bytes) out += alphabet[b & 63];
  return out;
}

}  // namespace account_service
