// Test signer in the minisign formats: a fresh Ed25519 key pair (libsodium),
// its public key in the setting form and signature files of both kinds.
#pragma once

#include <sodium.h>

#include <cstdio>
#include <string>
#include <vector>

namespace services_test {

inline std::string base64(const void* data, size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), n,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
inline std::string base64(const std::string& s) { return base64(s.data(), s.size()); }

class MinisignSigner {
 public:
  MinisignSigner() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk_, sk_);
    randombytes_buf(key_id_, sizeof key_id_);
  }
  // Same key id, another secret key: a forgery that names the right key.
  void replace_secret_key_keeping_id() { crypto_sign_keypair(pk_unused_, sk_); }

  std::string public_key_file() const {
    char id[17];
    unsigned long long v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | key_id_[i];
    std::snprintf(id, sizeof id, "%016llX", v);
    std::string raw = "Ed" + std::string(reinterpret_cast<const char*>(key_id_), 8) +
                      std::string(reinterpret_cast<const char*>(pk_), 32);
    return "untrusted comment: minisign public key " + std::string(id) + "\n" + base64(raw) + "\n";
  }
  // The setting: Base64 of the whole public key file (152 characters).
  std::string public_key_setting() const { return base64(public_key_file()); }

  std::string sign(const std::string& message, bool prehashed = true,
                   const std::string& trusted = "timestamp:1700000000\tfile:pkg") const {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    const unsigned char* signed_data = reinterpret_cast<const unsigned char*>(message.data());
    size_t signed_len = message.size();
    if (prehashed) {
      crypto_generichash(digest, sizeof digest, signed_data, signed_len, nullptr, 0);
      signed_data = digest;
      signed_len = sizeof digest;
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, signed_data, signed_len, sk_);
    std::string line = std::string(prehashed ? "ED" : "Ed") +
                       std::string(reinterpret_cast<const char*>(key_id_), 8) +
                       std::string(reinterpret_cast<const char*>(sig), sizeof sig);
    std::string global_input = std::string(reinterpret_cast<const char*>(sig), sizeof sig) + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), sk_);
    return "untrusted comment: signature from minisign secret key\n" + base64(line) +
           "\ntrusted comment: " + trusted + "\n" + base64(global, sizeof global) + "\n";
  }

 private:
  unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  unsigned char pk_unused_[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk_[crypto_sign_SECRETKEYBYTES];
  unsigned char key_id_[8];
};

}  // namespace services_test
