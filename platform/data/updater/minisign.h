// Verification of minisign signatures (Ed25519, with libsodium): the public
// key of the update-verification setting and the signature file that comes
// with an update. Both the plain ("Ed") and the pre-hashed ("ED", BLAKE2b-512
// of the file) signature forms are read; the trusted comment's global
// signature must verify too.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class UpdaterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Reads the key from its setting form (Base64 of the two-line public key
// file), from the two-line text itself, or from its bare Base64 key line.
// Throws UpdaterError when none of these forms fits.
MinisignPublicKey parse_minisign_public_key(std::string_view setting);

// Throws UpdaterError unless `signature_file` (the text of a .minisig file,
// or its Base64) is a valid signature of `message` by `key`. Answers the
// trusted comment.
std::string verify_minisign(std::string_view message, std::string_view signature_file,
                            const MinisignPublicKey& key);

}  // namespace platform
