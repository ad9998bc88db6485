// The HTTP bridge's allow-list: URL patterns such as "http://localhost:3000/*"
// or "https://**". A URL is admitted when it matches an allowed pattern and no
// denied one.
//
// URLs are read with curl's own URL parser, and the parsed handle that was
// checked is the one the transfer uses, so what is checked is exactly what
// is connected to: userinfo, backslashes, percent-encoded or upper-case hosts
// and schemes, IDNs and odd ports are judged as curl reads them.
#pragma once

#include "platform/bridge/scope.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class HttpBridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// The parts of a parsed URL that patterns look at.
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case (ASCII letters only)
  int port = 0;        // explicit or the scheme's default
  std::string path;    // as curl keeps it (percent-encoded, dot segments removed)
};

// Parses an absolute URL; throws HttpBridgeError when curl cannot read it.
CurlUrl parse_url(const std::string& url);
// Resolves `reference` (absolute or relative, as in a Location header)
// against `base`.
CurlUrl resolve_url(const CURLU* base, const std::string& reference);
UrlParts url_parts(const CURLU* url);
std::string url_text(const CURLU* url);

// One pattern: scheme "://" host [":" port] [path]. "*" (or "**") matches
// any text within the host or the path. A pattern without a port admits only
// the scheme's default port; the query and fragment are never constrained.
// A grant of the HTTP bridge carries its patterns as scope entries.
class UrlPattern : public bridge::ScopeEntry {
 public:
  explicit UrlPattern(const std::string& pattern);  // throws HttpBridgeError
  bool matches(const UrlParts& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<int> port_;  // none: any port ("*")
  std::string path_;
};

class UrlScope {
 public:
  UrlScope() = default;
  // Parses the patterns; throws HttpBridgeError for a bad one.
  UrlScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny = {});
  // The patterns a call's grants carry, shared, not parsed again. Throws
  // HttpBridgeError when an entry is not a URL pattern.
  static UrlScope of(const bridge::Scope& scope);

  bool admits(const UrlParts& url) const;
  // Parses and checks; throws HttpBridgeError naming the URL when refused.
  CurlUrl check(const std::string& url) const;

 private:
  std::vector<std::shared_ptr<const UrlPattern>> allow_;
  std::vector<std::shared_ptr<const UrlPattern>> deny_;
};

}  // namespace platform
