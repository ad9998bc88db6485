/*
 * Reads a public key and checks a signature file against a message held in memory. Both inputs may
 * be plain text or that text wrapped in Base64; the comment prefix of the first line tells which.
 * Either way the text is split into lines whose Base64 decodes to records of fixed size.
 * Verification goes from format to key id to message signature to global signature, so the trusted
 * comment is returned only after both signatures hold.
 */
#include "platform/data/updater/minisign.h"

#include <sodium.h>

#include <sstream>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init answers 1 when the library is already running, so calling this at each entry point
// is fine.
void init_sodium() {
  if (sodium_init() < 0) throw UpdaterError("the crypto library cannot start");
}

// Base64 (standard alphabet, padding, white space ignored) or nothing.
bool base64_decode(std::string_view text, std::vector<unsigned char>& out) {
  // Decoded bytes never outnumber the Base64 characters, so the text's size is enough room until
  // the real length is known. Empty text decodes successfully to nothing, which is why callers
  // check sizes or prefixes.
  out.assign(text.size(), 0);
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(len);
  return true;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::stringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    // getline splits at \n only; a \r left from a CRLF file would join the trusted comment and
    // make its signature fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

MinisignPublicKey key_from_line(std::string_view line) {
  std::vector<unsigned char> raw;
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
  if (!base64_decode(line, raw) || raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd')
    throw UpdaterError("the update verification key is malformed");
  MinisignPublicKey key;
  std::copy(raw.begin() + 2, raw.begin() + 10, key.key_id.begin());
  std::copy(raw.begin() + 10, raw.end(), key.key.begin());
  return key;
}

// The key line of a two-line public key file.
MinisignPublicKey key_from_file_text(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() < 2 || !starts_with(lines[0], kUntrusted))
    throw UpdaterError("the update verification key is malformed");
  return key_from_line(lines[1]);
}

}  // namespace

MinisignPublicKey parse_minisign_public_key(std::string_view setting) {
  init_sodium();
  if (setting.empty()) throw UpdaterError("the update verification key is empty");
  if (starts_with(setting, kUntrusted)) return key_from_file_text(setting);
  std::vector<unsigned char> decoded;
  if (!base64_decode(setting, decoded)) throw UpdaterError("the update verification key is malformed");
  // A bare key line is valid Base64 too, so successful decoding does not settle the form. Its
  // bytes begin with "Ed" instead of the comment prefix, and it falls through to the last return.
  std::string_view text(reinterpret_cast<const char*>(decoded.data()), decoded.size());
  if (starts_with(text, kUntrusted)) return key_from_file_text(text);
  return key_from_line(setting);
}

std::string verify_minisign(std::string_view message, std::string_view signature_file,
                            const MinisignPublicKey& key) {
  init_sodium();
  std::string text(signature_file);
  if (!starts_with(text, kUntrusted)) {
    std::vector<unsigned char> decoded;
    if (!base64_decode(signature_file, decoded)) throw UpdaterError("the update signature is malformed");
    text.assign(decoded.begin(), decoded.end());
  }
  auto lines = lines_of(text);
  if (lines.size() < 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted))
    throw UpdaterError("the update signature is malformed");

  std::vector<unsigned char> sig, global;
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
  // signature is 64 bytes with no header.
  if (!base64_decode(lines[1], sig) || sig.size() != 74 || !base64_decode(lines[3], global) ||
      global.size() != crypto_sign_BYTES)
    throw UpdaterError("the update signature is malformed");
  const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
  if (!prehashed && !(sig[0] == 'E' && sig[1] == 'd'))
    throw UpdaterError("the update signature uses an unknown algorithm");
  // Comparing ids before any cryptography gives a wrong key its own message.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig.begin() + 2))
    throw UpdaterError("the update was signed with another key");
  const unsigned char* signature = sig.data() + 10;

  bool ok;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data()) == 0;
  } else {
    ok = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
  }
  if (!ok) throw UpdaterError("the update signature does not verify");

  // The global signature binds the trusted comment to the signature.
  std::string comment = lines[2].substr(kTrusted.size());
  // The signed bytes are the 64 signature bytes without their 10-byte header, then the comment
  // without its prefix.
  std::vector<unsigned char> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    throw UpdaterError("the trusted comment of the update signature does not verify");
  return comment;
}

}  // namespace platform
