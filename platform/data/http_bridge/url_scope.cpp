/*
 * Decides which URLs the bridge may reach by comparing a URL's scheme, host, port and path with
 * parsed patterns. A URL string becomes a curl handle, the handle is reduced to normalised parts,
 * and a scope tests those parts against its deny patterns, then its allow patterns. Patterns are
 * split and validated at construction, so a malformed one fails there and not during a match.
 */
#include "platform/data/http_bridge/url_scope.h"

#include <charconv>

namespace platform {
namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Glob where "*" matches any run of characters (iterative, no backtracking
// blow-up: the classic two-pointer walk).
bool glob_match(std::string_view pattern, std::string_view text) {
  // star is the last '*' seen and mark the text position its run has reached. On a mismatch that
  // run takes one more character and matching resumes after the star: for "a*c" against "abcc" it
  // takes "b", then "bc", and the final "c" matches.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string part(const CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(const_cast<CURLU*>(url), which, &value, flags) != CURLUE_OK || !value)
    return {};
  std::string out = value;
  curl_free(value);
  return out;
}

int default_port(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

}  // namespace

CurlUrl parse_url(const std::string& url) {
  CurlUrl handle(curl_url());
  if (!handle) throw HttpBridgeError("out of memory");
  // c_str() ends at the first NUL, so curl would parse a shorter text than the one passed in.
  if (url.find('\0') != std::string::npos) throw HttpBridgeError("invalid URL: NUL byte");
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK)
    throw HttpBridgeError("invalid URL " + url + ": " + curl_url_strerror(rc));
  return handle;
}

CurlUrl resolve_url(const CURLU* base, const std::string& reference) {
  // Works on a copy, so base stays as it was. Setting a URL on a handle that already holds one
  // resolves relative text: "c" against the path /a/b gives /a/c.
  CurlUrl handle(curl_url_dup(const_cast<CURLU*>(base)));
  if (!handle) throw HttpBridgeError("out of memory");
  if (reference.find('\0') != std::string::npos)
    throw HttpBridgeError("invalid redirect location: NUL byte");
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), 0);
  if (rc != CURLUE_OK)
    throw HttpBridgeError("invalid redirect location " + reference + ": " + curl_url_strerror(rc));
  return handle;
}

UrlParts url_parts(const CURLU* url) {
  UrlParts parts;
  parts.scheme = lower_ascii(part(url, CURLUPART_SCHEME));
  parts.host = lower_ascii(part(url, CURLUPART_HOST));
  // The flag makes curl fill in the scheme's default port when the URL names none, so http with
  // and without :80 compare equal. With no port text at all, parts.port stays 0.
  std::string port = part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::from_chars(port.data(), port.data() + port.size(), parts.port);
  parts.path = part(url, CURLUPART_PATH);
  return parts;
}

std::string url_text(const CURLU* url) { return part(url, CURLUPART_URL); }

UrlPattern::UrlPattern(const std::string& pattern) : text_(pattern) {
  auto sep = pattern.find("://");
  if (sep == std::string::npos || sep == 0) throw HttpBridgeError("bad URL pattern: " + pattern);
  scheme_ = lower_ascii(pattern.substr(0, sep));
  std::string rest = pattern.substr(sep + 3);
  auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  path_ = slash == std::string::npos ? "/*" : rest.substr(slash);
  host_ = authority;
  port_ = default_port(scheme_);
  // A port follows the last ':' unless that ':' sits inside an IPv6 literal.
  auto colon = authority.rfind(':');
  // In "[::1]" a ']' follows the last ':', so there is no port; in "[::1]:80" none does, so the
  // host is "[::1]" and the port 80.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host_ = authority.substr(0, colon);
    std::string port = authority.substr(colon + 1);
    int value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Digits must fill the whole text: "80x" stops early and an empty port fails to parse, so both
    // are refused.
    if (port == "*")
      port_.reset();
    else if (ec != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535)
      throw HttpBridgeError("bad port in URL pattern: " + pattern);
    else
      port_ = value;
  }
  host_ = lower_ascii(host_);
  if (host_.empty()) throw HttpBridgeError("bad URL pattern: " + pattern);
}

bool UrlPattern::matches(const UrlParts& url) const {
  if (url.scheme != scheme_) return false;
  if (port_ && url.port != *port_) return false;
  // "*" also matches empty text, so a URL without a host is refused before the glob runs.
  if (url.host.empty() || !glob_match(host_, url.host)) return false;
  return glob_match(path_, url.path);
}

UrlScope::UrlScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny) {
  for (const auto& p : allow) allow_.push_back(std::make_shared<const UrlPattern>(p));
  for (const auto& p : deny) deny_.push_back(std::make_shared<const UrlPattern>(p));
}

UrlScope UrlScope::of(const bridge::Scope& scope) {
  UrlScope out;
  if (!bridge::typed_entries(scope, out.allow_, out.deny_))
    throw HttpBridgeError("scope entry that is not a URL pattern");
  return out;
}

bool UrlScope::admits(const UrlParts& url) const {
  // A denied match wins over an allowed one, whatever the order of the lists; with no allow
  // patterns nothing is admitted.
  for (const auto& d : deny_)
    if (d->matches(url)) return false;
  for (const auto& a : allow_)
    if (a->matches(url)) return true;
  return false;
}

CurlUrl UrlScope::check(const std::string& url) const {
  CurlUrl handle = parse_url(url);
  if (!admits(url_parts(handle.get())))
    throw HttpBridgeError("url not allowed on the configured scope: " + url);
  return handle;
}

}  // namespace platform
