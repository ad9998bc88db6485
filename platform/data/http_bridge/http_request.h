// One HTTP request of the HTTP bridge, made with libcurl on the calling
// (worker) thread. Redirects are followed here, not by curl, so that every
// Location is checked against the allow-list before it is connected to.
#pragma once

#include "platform/data/http_bridge/url_scope.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HttpHeaders headers;
  std::string body;
};

class HttpRequest {
 public:
  static constexpr int kDefaultMaxRedirections = 20;
  static constexpr size_t kMaxBodyBytes = 64u << 20;
  // A server that never answers must not hold a request for ever: these
  // apply unless the caller gives others.
  static constexpr long kDefaultConnectTimeoutMs = 10'000;
  static constexpr long kDefaultTimeoutMs = 60'000;

  // Throws HttpBridgeError for a bad method or header (a name or value that
  // could smuggle another header or line).
  HttpRequest(std::string method, CurlUrl url, HttpHeaders headers,
              std::optional<std::string> body);

  void set_connect_timeout_ms(long ms) { connect_timeout_ms_ = ms; }
  // The most one transfer (of each redirect) may take, connecting included.
  void set_timeout_ms(long ms) { timeout_ms_ = ms; }
  void set_max_redirections(int n) { max_redirections_ = n; }

  // Makes the request; each redirect target must pass `scope`. Throws
  // HttpBridgeError on failure or cancellation.
  HttpResponse perform(const UrlScope& scope);

  // May be called from any thread; a transfer under way stops soon after.
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }

 private:
  HttpResponse transfer(const CURLU* url) const;

  std::string method_;
  CurlUrl url_;
  HttpHeaders headers_;
  std::optional<std::string> body_;
  long connect_timeout_ms_ = kDefaultConnectTimeoutMs;
  long timeout_ms_ = kDefaultTimeoutMs;
  int max_redirections_ = kDefaultMaxRedirections;
  std::atomic<bool> cancelled_{false};
};

}  // namespace platform
