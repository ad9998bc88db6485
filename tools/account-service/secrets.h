// Passwords, tokens and public ids of the stand-in, all through libsodium.
#pragma once

#include <string>

namespace account_service {

// Must succeed once before any other function here is used.
bool init_secrets();

// How much work and memory storing a password costs. `minimal` is for test
// runs, whose throwaway accounts sign in by the dozen: there the usual cost
// (64 MiB and a tenth of a second each) is most of a sign-in's time.
enum class PasswordHashing { interactive, minimal };

// Argon2id string (salt and parameters included) for storing a password;
// checking one reads its cost from the string.
std::string hash_password(const std::string& password, PasswordHashing cost);
bool verify_password(const std::string& stored_hash, const std::string& password);

// 32 random bytes, URL-safe base64 without padding (43 characters).
std::string random_token();

// What is stored in place of a token: its BLAKE2b-256 digest in hex.
std::string token_digest(const std::string& token);

// prefix + 21 characters of 0-9a-zA-Z_- , one random byte each.
std::string public_id(const std::string& prefix);

}  // namespace account_service
