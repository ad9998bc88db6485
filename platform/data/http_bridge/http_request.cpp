#include "platform/data/http_bridge/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <mutex>

namespace platform {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(unsigned char c) {
  static const std::string_view extra = "!#$%&'*+-.^_`|~";
  return std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(c); });
}

bool is_header_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the callbacks of one transfer write into.
struct Sink {
  CURL* curl;
  const std::atomic<bool>* cancelled;
  HttpResponse* response;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->response->body.size() + n > HttpRequest::kMaxBodyBytes) {
    sink->too_large = true;
    return 0;  // aborts the transfer
  }
  auto& body = sink->response->body;
  if (body.empty()) {
    // Grow once to the announced size, not by doubling past it.
    curl_off_t announced = -1;
    curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) body.reserve(static_cast<size_t>(std::min<curl_off_t>(announced, HttpRequest::kMaxBodyBytes)));
  }
  body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (an informational answer came first): start over.
    sink->response->headers.clear();
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    sink->response->status_text = second == std::string_view::npos ? "" : trim(line.substr(second + 1));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    sink->response->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Sink*>(user)->cancelled->load() ? 1 : 0;
}

bool same_origin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// The headers that follow a redirect to another origin: what a browser
// would send to any site, describing the request, never who makes it.
bool crosses_origins(std::string_view name) {
  static constexpr std::string_view kSafe[] = {"Accept", "Accept-Language", "Content-Language",
                                               "Content-Type", "User-Agent"};
  return std::any_of(std::begin(kSafe), std::end(kSafe), [&](std::string_view safe) { return iequals(name, safe); });
}

bool names(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

std::string header_value(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

// Which limit ran out: no connection was made, or one was made and the
// answer did not come in whole.
std::string timeout_text(CURL* c, const CURLU* url, long connect_ms, long total_ms) {
  curl_off_t connected_us = 0;
  curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected_us);
  if (connected_us == 0)
    return "timed out: no connection to " + url_text(url) + " within " + std::to_string(connect_ms) + " ms";
  return "timed out: no complete answer from " + url_text(url) + " within " + std::to_string(total_ms) + " ms";
}

}  // namespace

HttpRequest::HttpRequest(std::string method, CurlUrl url, HttpHeaders headers,
                         std::optional<std::string> body)
    : method_(std::move(method)), url_(std::move(url)), headers_(std::move(headers)),
      body_(std::move(body)) {
  if (!is_token(method_)) throw HttpBridgeError("invalid HTTP method: " + method_);
  for (auto& c : method_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& [name, value] : headers_) {
    if (!is_token(name)) throw HttpBridgeError("invalid header name: " + name);
    if (!is_header_value(value)) throw HttpBridgeError("invalid value for header " + name);
  }
}

HttpResponse HttpRequest::transfer(const CURLU* url) const {
  global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw HttpBridgeError("out of memory");
  CURL* c = curl.get();

  HttpResponse response;
  Sink sink{c, &cancelled_, &response};
  char error[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_CURLU, const_cast<CURLU*>(url));  // read only
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Whatever content coding comes back is decoded, so the page always reads
  // the body itself; which codings are offered is the page's choice (below).
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
  if (connect_timeout_ms_ > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms_);
  if (timeout_ms_ > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms_);

  if (method_ == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (method_ != "GET" || body_) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_.c_str());
  }
  if (method_ != "HEAD" && (body_ || method_ != "GET")) {
    // A request of another method without a body still says "Content-Length: 0".
    static const char empty[] = "";
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body_ ? body_->size() : 0));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body_ ? body_->data() : empty);
  }

  std::unique_ptr<curl_slist, SlistDeleter> list;
  // curl would add "Expect: 100-continue" to larger bodies; a browser never
  // does, and some servers stall on it.
  list.reset(curl_slist_append(list.release(), "Expect:"));
  // Nor does a body get curl's form Content-Type unless the page chose one.
  if (!names(headers_, "Content-Type")) list.reset(curl_slist_append(list.release(), "Content-Type:"));
  // Nor is a compressed answer asked for unless the page asks: the body is
  // read whole into memory, and compressing it costs the server and
  // inflating it costs us more than its bytes take to cross a local link.
  if (!names(headers_, "Accept-Encoding")) list.reset(curl_slist_append(list.release(), "Accept-Encoding:"));
  for (const auto& [name, value] : headers_) {
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) throw HttpBridgeError("out of memory");
    list.release();
    list.reset(next);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

  CURLcode rc = curl_easy_perform(c);
  if (cancelled_) throw HttpBridgeError("request cancelled");
  if (sink.too_large) throw HttpBridgeError("response body is larger than the limit of " +
                                            std::to_string(kMaxBodyBytes) + " bytes");
  if (rc == CURLE_OPERATION_TIMEDOUT) throw HttpBridgeError(timeout_text(c, url, connect_timeout_ms_, timeout_ms_));
  if (rc != CURLE_OK) throw HttpBridgeError(error[0] ? error : curl_easy_strerror(rc));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.url = url_text(url);
  return response;
}

HttpResponse HttpRequest::perform(const UrlScope& scope) {
  CurlUrl current(curl_url_dup(url_.get()));
  for (int redirects = 0;; ++redirects) {
    if (cancelled_) throw HttpBridgeError("request cancelled");
    HttpResponse response = transfer(current.get());
    const long s = response.status;
    std::string location = header_value(response.headers, "Location");
    if (!(s == 301 || s == 302 || s == 303 || s == 307 || s == 308) || location.empty())
      return response;
    if (redirects >= max_redirections_) throw HttpBridgeError("too many redirects");

    CurlUrl next = resolve_url(current.get(), location);
    UrlParts from = url_parts(current.get());
    UrlParts to = url_parts(next.get());
    if (!scope.admits(to))
      throw HttpBridgeError("redirect to a url not allowed on the configured scope: " +
                            url_text(next.get()));
    // 303, and 301/302 after a POST, continue as a GET without a body.
    if ((s == 303 && method_ != "HEAD") || ((s == 301 || s == 302) && method_ == "POST")) {
      method_ = "GET";
      body_.reset();
      std::erase_if(headers_, [](const auto& h) {
        return iequals(h.first, "Content-Type") || iequals(h.first, "Content-Length");
      });
    }
    // Credentials meant for one origin never travel to another. Any header
    // may carry one (a token is often sent twice, under a name of the
    // caller's choosing), so only headers known to carry none go on.
    if (!same_origin(from, to)) {
      std::erase_if(headers_, [](const auto& h) { return !crosses_origins(h.first); });
    }
    current = std::move(next);
  }
}

}  // namespace platform
