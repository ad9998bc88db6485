/*
 * Turns a request into one JSON entry, strips passwords from its body and keeps it in a bounded
 * queue. The entry is built without the lock; mutex_ guards the queue alone, so recording, reading
 * and clearing can run on different threads.
 */
#include "tools/account-service/request_log.h"

#include "tools/account-service/http_util.h"

#include <algorithm>
#include <cctype>

namespace account_service {

namespace {

void redact(nlohmann::ordered_json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // Matches at whatever depth, and an object or array under such a key is replaced whole.
      if (it.key() == "password" || it.key() == "password_confirmation") {
        *it = "[redacted]";
      } else {
        redact(*it);
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) redact(element);
  }
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string redact_passwords(const std::string& body) {
  if (body.find("password") == std::string::npos) return body;
  auto parsed = parse_json<nlohmann::ordered_json>(body);
  // A password in a body that cannot be read is not kept either.
  if (parsed.is_discarded()) return "[not kept: a body with a password that is not readable JSON]";
  redact(parsed);
  return parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void RequestLog::record(const httplib::Request& req) {
  nlohmann::ordered_json entry;
  entry["method"] = req.method;
  entry["path"] = req.path;
  entry["query"] = raw_query(req);
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  // The first value wins when a name comes up again.
  for (const auto& [key, value] : form_params(req)) {
    if (!params.contains(key)) params[key] = value;
  }
  entry["params"] = params;
  nlohmann::ordered_json headers = nlohmann::ordered_json::object();
  for (const auto& [key, value] : req.headers) {
    auto name = lower(key);
    if (name == "remote_addr" || name == "remote_port" || name == "local_addr" || name == "local_port")
      continue;  // added by the server library, not sent by the client
    // Names are lowercased first, so "Accept: a" followed by "accept: b" becomes one "accept" with
    // "a, b".
    if (headers.contains(name)) {
      headers[name] = headers[name].get<std::string>() + ", " + value;
    } else {
      headers[name] = value;
    }
  }
  entry["headers"] = headers;
  std::string body = redact_passwords(req.body);
  // Cutting comes after redaction, because a shortened JSON body would no longer parse.
  if (body.size() > max_body_) body.resize(max_body_);
  entry["body"] = body;

  std::lock_guard lock(mutex_);
  // Added first and trimmed after: with a capacity of 2000, entry 2001 pushes out the oldest.
  entries_.push_back(std::move(entry));
  while (entries_.size() > capacity_) entries_.pop_front();
}

std::string RequestLog::entries_json() const {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& e : entries_) out.push_back(e);
  // The cut at max_body_ can split a UTF-8 character; `replace` substitutes such bytes where dump
  // would otherwise throw.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace account_service
