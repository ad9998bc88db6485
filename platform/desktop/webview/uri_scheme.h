// A custom URI scheme served by the application itself: the web view asks,
// a handler answers with a status, headers and a body. Handlers are pure
// functions of the request, so they can be tested without a web view.
// They run on worker threads, never on the main thread, several at once:
// a handler must be safe to call from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/file_body.h"

namespace platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct UriSchemeRequest {
  std::string uri;     // the full request URI, e.g. "app://localhost/index.html"
  std::string method;  // "GET" for every ordinary page request
  HeaderList headers;  // request headers (e.g. "Range")
  // Who asks: the label of the window whose web view made the request and
  // the origin of the page that view shows ("" when not known).
  std::string view_label;
  std::string view_origin;
};

struct UriSchemeResponse {
  int status = 200;
  HeaderList headers;  // "Content-Type" among them decides the MIME type
  std::string body;
  // When set, the body is this part of a file instead, read while it is sent.
  std::shared_ptr<FileBody> file;
};

using UriSchemeHandler = std::function<UriSchemeResponse(const UriSchemeRequest&)>;

struct UriSchemeOptions {
  bool secure = true;        // treated like https (no mixed-content blocking)
  bool cors_enabled = true;  // fetch/XHR from other origins allowed
};

}  // namespace platform
