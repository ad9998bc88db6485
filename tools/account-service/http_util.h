// Small helpers shared by the routes: JSON answers, the service's error
// shape and reading a JSON body.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace account_service {

inline void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

// The service's one error shape: {"errors": {"full_messages": [...]}}.
inline void send_errors(httplib::Response& res, int status, const std::vector<std::string>& messages) {
  send_json(res, status, {{"errors", {{"full_messages", messages}}}});
}

// Deeper JSON than this is refused unread: the library's printing and our
// own walks recurse once per level.
inline constexpr int kMaxJsonDepth = 64;

// Whether the brackets of `text` (outside strings) nest at most `max` deep.
inline bool json_depth_within(const std::string& text, int max = kMaxJsonDepth) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// `text` parsed as JSON (of type J); discarded when malformed or too deep.
template <typename J = nlohmann::json>
J parse_json(const std::string& text) {
  if (!json_depth_within(text)) return J(J::value_t::discarded);
  return J::parse(text, nullptr, false);
}

// The body as a JSON object, or nullopt (empty, malformed, too deep or not an object).
inline std::optional<nlohmann::json> json_object_body(const httplib::Request& req) {
  auto body = parse_json(req.body);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

// The text of a JSON value that should hold one; "" otherwise.
inline std::string text_of(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The query string of the request target, as sent ("" when there is none).
inline std::string raw_query(const httplib::Request& req) {
  auto pos = req.target.find('?');
  return pos == std::string::npos ? std::string() : req.target.substr(pos + 1);
}

// The query string read as application/x-www-form-urlencoded, as the pages
// write it: "+" is a blank, then percent escapes are decoded.
inline httplib::Params form_params(const httplib::Request& req) {
  httplib::Params out;
  const std::string query = raw_query(req);
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    if (!pair.empty()) {
      std::replace(pair.begin(), pair.end(), '+', ' ');
      size_t eq = pair.find('=');
      std::string key = pair.substr(0, eq);
      std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
      out.emplace(httplib::detail::decode_url(key, false), httplib::detail::decode_url(value, false));
    }
    start = end + 1;
  }
  return out;
}

// The first value of `key` in the query string ("" when absent).
inline std::string query_param(const httplib::Request& req, const std::string& key) {
  auto params = form_params(req);
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

inline bool has_query_param(const httplib::Request& req, const std::string& key) {
  auto params = form_params(req);
  return params.find(key) != params.end();
}

}  // namespace account_service
