/*
 * Turns page commands into HTTP requests kept in a map by id, and their results into replies. A
 * request goes through start, send and then body reads until the last piece; failure, cancellation
 * or the final read removes its entry. The mutex guards the map and the id counter but is not held
 * during a transfer, so other requests and cancel can proceed meanwhile. Arguments are checked as
 * they are converted from JSON, before a request is created.
 */
#include "platform/data/http_bridge/http_bridge.h"

#include "platform/core/utf8.h"
#include "platform/data/sql_bridge/utf8_text.h"

#include <sodium.h>

#include <algorithm>

namespace platform {
namespace {

using nlohmann::json;

// Null means no headers. The list form keeps the page's order and allows a name to repeat, which
// an object cannot express.
HttpHeaders headers_from_json(const json& v) {
  HttpHeaders out;
  if (v.is_null()) return out;
  auto text = [](const json& x) {
    if (!x.is_string()) throw HttpBridgeError("header names and values must be text");
    return x.get<std::string>();
  };
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) out.emplace_back(it.key(), text(it.value()));
  } else if (v.is_array()) {
    for (const auto& pair : v) {
      if (!pair.is_array() || pair.size() != 2) throw HttpBridgeError("a header must be [name, value]");
      out.emplace_back(text(pair[0]), text(pair[1]));
    }
  } else {
    throw HttpBridgeError("headers must be a list of [name, value] or an object");
  }
  return out;
}

// No body and an empty body stay distinct: null gives nullopt, while "" or [] gives an empty
// string.
std::optional<std::string> body_from_json(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    std::string bytes;
    bytes.reserve(v.size());
    for (const auto& b : v) {
      // The range is checked before narrowing to char, so 256 is refused instead of wrapping to 0.
      // A fraction such as 65.0 is refused too.
      if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255)
        throw HttpBridgeError("body bytes must be numbers from 0 to 255");
      bytes.push_back(static_cast<char>(b.get<int>()));
    }
    return bytes;
  }
  throw HttpBridgeError("body must be text, a list of bytes or null");
}

// The library's encoded length includes a terminating NUL: 3 bytes need 5 places, and 4 remain
// after the resize.
std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

// A missing key reads as null, so callers treat both alike. The reference points into args or at
// the static null, so args must outlive it.
const json& arg(const json& args, const char* key) {
  static const json null_value;
  auto it = args.find(key);
  return it == args.end() ? null_value : *it;
}

std::uint64_t rid_of(const json& args) {
  const auto& v = arg(args, "rid");
  // Unsigned numbers are accepted first, since a large one could turn negative when read as long
  // long.
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<long long>() >= 0))
    throw HttpBridgeError("missing request id \"rid\"");
  return v.get<std::uint64_t>();
}

// A time limit the page gives, in ms: at least 1 ms, at most ten minutes;
// `fallback` when it gives none.
long limit_ms(const json& v, long fallback) {
  if (v.is_null()) return fallback;
  // Written as a negated comparison so that NaN is refused as well.
  if (!v.is_number() || !(v.get<double>() > 0)) throw HttpBridgeError("a time limit must be a number of ms above 0");
  // Clamping precedes the cast, so 0.5 becomes 1 rather than 0, and a huge number cannot overflow
  // long.
  return static_cast<long>(std::clamp(v.get<double>(), 1.0, 600000.0));
}

HttpRequestOptions options_from_json(const json& args) {
  HttpRequestOptions options;
  const auto& method = arg(args, "method");
  if (method.is_string()) options.method = method.get<std::string>();
  else if (!method.is_null()) throw HttpBridgeError("method must be text");
  const auto& url = arg(args, "url");
  if (!url.is_string()) throw HttpBridgeError("missing text argument \"url\"");
  options.url = url.get<std::string>();
  options.headers = headers_from_json(arg(args, "headers"));
  options.body = body_from_json(arg(args, "data"));
  options.connect_timeout_ms = limit_ms(arg(args, "connectTimeout"), options.connect_timeout_ms);
  options.timeout_ms = limit_ms(arg(args, "timeout"), options.timeout_ms);
  const auto& redirects = arg(args, "maxRedirections");
  // A negative or non-integer value leaves the default in place without an error; 500 is cut to
  // 100.
  if (redirects.is_number_integer() && redirects.get<long long>() >= 0)
    options.max_redirections = static_cast<int>(std::min<long long>(redirects.get<long long>(), 100));
  return options;
}

}  // namespace

// The URL, method and headers are checked before the lock is taken, so a refused request uses up
// neither an id nor a place.
std::uint64_t HttpBridge::start(const HttpRequestOptions& options, const UrlScope& scope) {
  CurlUrl url = scope.check(options.url);  // refused here: nothing is connected
  auto request = std::make_shared<HttpRequest>(options.method, std::move(url), options.headers, options.body);
  request->set_connect_timeout_ms(options.connect_timeout_ms);
  request->set_timeout_ms(options.timeout_ms);
  request->set_max_redirections(options.max_redirections);
  std::lock_guard lock(mutex_);
  // Answered requests whose body has not been read to the end hold a place too.
  if (entries_.size() >= kMaxOpenRequests) throw HttpBridgeError("too many open requests");
  std::uint64_t id = next_id_++;
  // The scope is copied because send needs it for redirects after the caller's reference may be
  // gone.
  entries_[id] = Entry{std::move(request), std::make_shared<UrlScope>(scope), false, std::nullopt};
  return id;
}

HttpBridge::Entry& HttpBridge::find(std::uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) throw HttpBridgeError("unknown request id " + std::to_string(id));
  return it->second;
}

// May be called once per id. The shared pointers taken under the lock keep the request and scope
// alive if cancel erases the entry during the transfer.
HttpResponse HttpBridge::send(std::uint64_t id) {
  std::shared_ptr<HttpRequest> request;
  std::shared_ptr<UrlScope> scope;
  {
    std::lock_guard lock(mutex_);
    Entry& e = find(id);
    if (e.sent) throw HttpBridgeError("request " + std::to_string(id) + " was already sent");
    // Set before the lock is released, so a second concurrent send of the same id is refused.
    e.sent = true;
    request = e.request;
    scope = e.scope;
  }
  HttpResponse response;
  try {
    response = request->perform(*scope);
  } catch (...) {
    std::lock_guard lock(mutex_);
    // A failed request is forgotten and cannot be retried under its id. Erasing by key does
    // nothing if cancel got there first.
    entries_.erase(id);
    throw;
  }
  std::lock_guard lock(mutex_);
  // Looked up again because the entry may have been cancelled meanwhile; ids count upwards, so it
  // cannot be another request's entry.
  auto it = entries_.find(id);
  if (it == entries_.end()) throw HttpBridgeError("request cancelled");
  it->second.body = std::move(response.body);
  // A moved-from string has an unspecified value, so it is cleared to give the caller an empty
  // body.
  response.body.clear();
  return response;
}

std::string HttpBridge::read_body(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  Entry& e = find(id);
  if (!e.body) throw HttpBridgeError("request " + std::to_string(id) + " has no answer yet");
  std::string body = std::move(*e.body);
  // Drops what read_body_piece already handed over, leaving only the rest.
  body.erase(0, e.read);
  entries_.erase(id);
  return body;
}

std::string HttpBridge::read_body_piece(std::uint64_t id, size_t max_bytes, bool& done) {
  std::lock_guard lock(mutex_);
  Entry& e = find(id);
  if (!e.body) throw HttpBridgeError("request " + std::to_string(id) + " has no answer yet");
  const size_t end = utf8_piece_end(*e.body, e.read, max_bytes);
  // Settled before the move below, which may empty the stored body and lose its size.
  done = end == e.body->size();
  // A body that fits one piece (most do) is handed over as it is: copying
  // it would cost as much as the transfer itself.
  std::string piece = done && e.read == 0 ? std::move(*e.body) : e.body->substr(e.read, end - e.read);
  e.read += piece.size();
  if (done) entries_.erase(id);
  return piece;
}

void HttpBridge::cancel(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;  // finished or cancelled already
  // Signals a transfer under way through the shared request; one not yet sent just loses its
  // entry, and a later send reports an unknown id.
  it->second.request->cancel();
  entries_.erase(it);
}

bridge::Reply HttpBridge::handle(const std::string& command, const json& args, const UrlScope& scope) {
  if (!args.is_object()) throw HttpBridgeError("arguments must be an object");
  // Handled apart from the other commands because its reply can carry attached text beside the
  // JSON.
  if (command == "fetch_read_body") {
    bool done = false;
    std::string piece = read_body_piece(rid_of(args), kBodyPieceBytes, done);
    // UTF-8 (nearly every body) crosses as it is; only other bytes need
    // Base64 to travel as text.
    if (is_valid_utf8(piece)) return bridge::Reply::resolve_with_text({{"done", done}}, std::move(piece));
    return bridge::Reply::resolve({{"data", base64(piece)}, {"done", done}});
  }
  return bridge::Reply::resolve(handle_json(command, args, scope));
}

json HttpBridge::handle_json(const std::string& command, const json& args, const UrlScope& scope) {
  if (command == "fetch") return start(options_from_json(args), scope);
  if (command == "fetch_send") {
    std::uint64_t id = rid_of(args);
    HttpResponse r = send(id);
    json headers = json::array();
    // Header bytes come from the server and may not be UTF-8, which the JSON library refuses to
    // serialise by default.
    for (const auto& [k, v] : r.headers) headers.push_back({to_valid_utf8(k), to_valid_utf8(v)});
    return {{"status", r.status}, {"statusText", to_valid_utf8(r.status_text)},
            {"url", to_valid_utf8(r.url)},
            {"headers", headers}, {"rid", id}};
  }
  if (command == "fetch_cancel") {
    cancel(rid_of(args));
    return nullptr;
  }
  throw HttpBridgeError("unknown HTTP bridge command: " + command);
}

}  // namespace platform
