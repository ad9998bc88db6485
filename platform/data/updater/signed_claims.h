// What a signature says about the package it signs, bound to what the update
// answer offers. The answer (version, package address) is not signed; the
// signature's trusted comment is. minisign writes it as
// "timestamp:<seconds>\tfile:<name>" (with "\thashed" for the pre-hashed
// form), and a release may add "version:<version>". Where the comment names
// a file or a version, the offered package must be that file and that
// version, so that an older signed package cannot be offered under a newer
// number or another name.
#pragma once

#include "platform/data/updater/semver.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct SignedClaims {
  std::optional<std::string> file;     // the signed file's name
  std::optional<std::string> version;  // the signed version, as written
};

SignedClaims read_trusted_comment(std::string_view comment);

// Throws UpdaterError when the comment names another file than
// `offered_file` or another version than `offered_version` (or a version
// that is none).
void check_signed_claims(std::string_view comment, const std::string& offered_file, const SemVer& offered_version);

}  // namespace platform
