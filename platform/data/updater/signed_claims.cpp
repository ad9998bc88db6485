#include "platform/data/updater/signed_claims.h"

#include "platform/data/updater/minisign.h"

namespace platform {
namespace {

// The fields of the comment: tab-separated, as minisign writes them. A file
// name runs to the end of its field (it may hold blanks); a version ends at
// a blank too.
std::string_view field_value(std::string_view field, std::string_view key) {
  if (field.substr(0, key.size()) != key) return {};
  return field.substr(key.size());
}

}  // namespace

SignedClaims read_trusted_comment(std::string_view comment) {
  SignedClaims claims;
  while (!comment.empty()) {
    const auto tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    comment = tab == std::string_view::npos ? std::string_view() : comment.substr(tab + 1);
    if (auto file = field_value(field, "file:"); !file.empty()) {
      claims.file = std::string(file);
      continue;
    }
    // A version may also stand among blank-separated words of a field.
    for (std::string_view rest = field; !rest.empty();) {
      const auto blank = rest.find(' ');
      std::string_view word = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      if (auto version = field_value(word, "version:"); !version.empty()) claims.version = std::string(version);
    }
  }
  return claims;
}

void check_signed_claims(std::string_view comment, const std::string& offered_file, const SemVer& offered_version) {
  const SignedClaims claims = read_trusted_comment(comment);
  if (claims.file && *claims.file != offered_file)
    throw UpdaterError("the update is refused: its signature is for the file " + *claims.file +
                       ", but the package offered is " + offered_file);
  if (!claims.version) return;
  bool same = false;
  try {
    same = SemVer::parse(*claims.version) == offered_version;
  } catch (const UpdaterError&) {
    same = false;
  }
  if (!same)
    throw UpdaterError("the update is refused: its signature is for version " + *claims.version +
                       ", but the version offered is " + offered_version.text());
}

}  // namespace platform
