#pragma once
// Serves one custom URI scheme for WebKit off the main thread. A request is
// taken on the main thread, its handler runs on one of a few worker
// threads, and the answer goes back to WebKit on the main thread; a file
// body is then read by GIO's workers while WebKit sends it. At most
// kMaxInFlight requests are served at once (from arrival until their body
// has been sent); later ones wait their turn, so a page asking for many
// large files at once neither floods the workers nor holds their
// descriptors all at once.
#include <webkit2/webkit2.h>

#include <deque>
#include <string>

#include "platform/desktop/webview/uri_scheme.h"

namespace platform {

class SchemeServer {
 public:
  static constexpr unsigned kWorkers = 4;
  static constexpr unsigned kMaxInFlight = 16;
  // Requests waiting past this many are answered at once with 503.
  static constexpr std::size_t kMaxWaiting = 1024;

  SchemeServer(std::string scheme, UriSchemeHandler handler);
  SchemeServer(const SchemeServer&) = delete;
  SchemeServer& operator=(const SchemeServer&) = delete;

  const std::string& scheme() const { return scheme_; }

  // Main thread: WebKit's callback for every request of the scheme.
  static void on_request(WebKitURISchemeRequest* request, gpointer self);

 private:
  struct Job;
  void start(WebKitURISchemeRequest* request);  // main thread
  void finished();                              // main thread: one request done
  static void work(gpointer job, gpointer self);
  static gboolean answer(gpointer job);

  std::string scheme_;
  UriSchemeHandler handler_;
  GThreadPool* pool_ = nullptr;
  unsigned in_flight_ = 0;                      // main thread only
  std::deque<WebKitURISchemeRequest*> waiting_;  // main thread only, each one referenced
};

}  // namespace platform
