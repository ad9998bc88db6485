// HTTP bridge: a page starts a request (checked against the allow-list of
// its grant before anything else happens), sends it, reads the answer's body
// or cancels it. Requests are kept by id between these calls.
//
// Every operation throws HttpBridgeError with a message for the caller.
// `send` blocks the calling thread for the whole transfer and is meant to
// run on a worker thread; `cancel` may be called from any other thread.
#pragma once

#include "platform/data/http_bridge/http_request.h"
#include "platform/data/http_bridge/url_scope.h"
#include "platform/bridge/reply.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

struct HttpRequestOptions {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;
  long connect_timeout_ms = HttpRequest::kDefaultConnectTimeoutMs;
  long timeout_ms = HttpRequest::kDefaultTimeoutMs;
  int max_redirections = HttpRequest::kDefaultMaxRedirections;
};

class HttpBridge {
 public:
  // Requests started but never sent nor cancelled count against this cap, so
  // a page cannot pile them up without bound.
  static constexpr size_t kMaxOpenRequests = 1024;
  // The most body bytes one fetch_read_body call hands over. Most bodies
  // cross the page bridge in one piece; a larger one in pieces of this size,
  // so that neither the host nor the page ever builds one giant text.
  static constexpr size_t kBodyPieceBytes = 8u << 20;

  // Refuses a URL outside `scope` before any connection is made; answers
  // the request's id.
  std::uint64_t start(const HttpRequestOptions& options, const UrlScope& scope);
  // Makes the request and keeps its body for read_body; answers the status,
  // status text, final URL and headers (the body field left empty).
  HttpResponse send(std::uint64_t id);
  // Hands over the body of a sent request and forgets the request.
  std::string read_body(std::uint64_t id);
  // Hands over the next at most `max_bytes` of the body, cut between UTF-8
  // characters where the body has them (see utf8_piece_end); `done` once
  // this piece ends it, and then the request is forgotten.
  std::string read_body_piece(std::uint64_t id, size_t max_bytes, bool& done);
  // Stops the request (under way or not yet sent) and forgets it.
  void cancel(std::uint64_t id);

  // JSON adapters for a bridge that routes (command, args, scope):
  //   fetch           {"method", "url", "headers": [[name, value], ..] or {name: value},
  //                    "data": text or list of bytes or null, "connectTimeout": ms,
  //                    "timeout": ms, "maxRedirections": n}    -> id
  //                   (the limits default to 10 s to connect and 60 s in all)
  //   fetch_send      {"rid": id} -> {"status", "statusText", "url", "headers", "rid"}
  //   fetch_read_body {"rid": id} -> {"done": whether it was the last} with
  //                    the body's next piece as the reply's attached text
  //                    ("text") when that piece is UTF-8, else {"data":
  //                    its Base64 text, "done"}; called until done
  //   fetch_cancel    {"rid": id} -> null
  bridge::Reply handle(const std::string& command, const nlohmann::json& args, const UrlScope& scope);

 private:
  struct Entry {
    std::shared_ptr<HttpRequest> request;
    std::shared_ptr<UrlScope> scope;
    bool sent = false;
    std::optional<std::string> body;
    size_t read = 0;  // body bytes already handed over
  };
  Entry& find(std::uint64_t id);  // under mutex_
  // The commands whose answer is JSON alone.
  nlohmann::json handle_json(const std::string& command, const nlohmann::json& args, const UrlScope& scope);

  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Entry> entries_;
};

}  // namespace platform
