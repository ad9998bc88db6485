/*
 * Turns version text into three numbers and a list of pre-release identifiers, and orders versions
 * by them. Parsing drops a leading v and the build metadata, then splits the rest at its first
 * hyphen. Comparison depends on parsing having refused leading zeros, because numeric identifiers
 * are ordered by length before their digits.
 */
#include "platform/data/updater/semver.h"

#include "platform/data/updater/minisign.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace platform {
namespace {

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts "0" but not "01"; a number beyond 64 bits makes from_chars report an error and is
// refused as well.
std::uint64_t number(const std::string& s, const std::string& whole) {
  std::uint64_t v = 0;
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') ||
      std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc())
    throw UpdaterError("not a version: " + whole);
  return v;
}

bool identifier_ok(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
         });
}

// Numeric identifiers are compared without conversion, so their length has no limit: "9" comes
// before "10" because it is shorter, and equal lengths compare digit by digit.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

SemVer SemVer::parse(const std::string& whole) {
  std::string s = whole;
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.erase(0, 1);
  s = s.substr(0, s.find('+'));  // build metadata has no precedence
  std::string core = s.substr(0, s.find('-'));
  // Later hyphens belong to the identifiers: "1.2.3-rc-1.4" gives "rc-1" and "4".
  std::string pre = s.find('-') == std::string::npos ? "" : s.substr(s.find('-') + 1);

  std::vector<std::string> parts;
  std::stringstream in(core);
  std::string part;
  while (std::getline(in, part, '.')) parts.push_back(part);
  // getline yields no empty part after a final dot, so "1.2.3." would pass as three parts without
  // the second test. Empty text stops at the count, before back() is reached.
  if (parts.size() != 3 || core.back() == '.') throw UpdaterError("not a version: " + whole);
  SemVer v;
  v.major = number(parts[0], whole);
  v.minor = number(parts[1], whole);
  v.patch = number(parts[2], whole);
  if (s.find('-') != std::string::npos) {
    std::stringstream p(pre);
    while (std::getline(p, part, '.')) {
      if (!identifier_ok(part) || (all_digits(part) && part.size() > 1 && part[0] == '0'))
        throw UpdaterError("not a version: " + whole);
      v.prerelease.push_back(part);
    }
    if (v.prerelease.empty() || pre.back() == '.') throw UpdaterError("not a version: " + whole);
  }
  return v;
}

// A leading v and build metadata were not kept, so "v1.2.3+5" comes back as "1.2.3".
std::string SemVer::text() const {
  std::string t = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < prerelease.size(); ++i) t += (i ? "." : "-") + prerelease[i];
  return t;
}

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  if (prerelease.empty() && o.prerelease.empty()) return std::strong_ordering::equal;
  if (prerelease.empty()) return std::strong_ordering::greater;  // a release follows its pre-releases
  if (o.prerelease.empty()) return std::strong_ordering::less;
  for (size_t i = 0; i < std::min(prerelease.size(), o.prerelease.size()); ++i)
    if (auto c = compare_identifier(prerelease[i], o.prerelease[i]); c != 0) return c;
  // When all shared identifiers are equal the longer list wins: "beta" comes before "beta.2".
  return prerelease.size() <=> o.prerelease.size();
}

}  // namespace platform
