// Semantic versions ("1.2.3", "v1.2.3-beta.1+build") and their precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers

  // Throws UpdaterError for a text that is not a version.
  static SemVer parse(const std::string& text);
  std::string text() const;
  // Precedence: build metadata is ignored; a pre-release comes before its
  // release; numeric identifiers compare as numbers and before text ones.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace platform
