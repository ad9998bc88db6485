// Every request the stand-in received, kept in memory for tests to read
// (GET /__requests) and clear (DELETE /__requests). Password values are
// replaced before they are kept; nothing of it is written anywhere.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <mutex>

namespace account_service {

class RequestLog {
 public:
  // Oldest entries go once `capacity` is reached; bodies are cut at `max_body`.
  explicit RequestLog(size_t capacity = 2000, size_t max_body = 64 * 1024)
      : capacity_(capacity), max_body_(max_body) {}

  void record(const httplib::Request& req);
  // JSON array of {"method", "path", "query", "params", "headers", "body"},
  // oldest first, each object's keys in that order.
  std::string entries_json() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<nlohmann::ordered_json> entries_;
  size_t capacity_;
  size_t max_body_;
};

// A JSON body with every "password" and "password_confirmation" value
// replaced by "[redacted]", keys kept in their order; a body that names a
// password but is not readable JSON is dropped whole; others are unchanged.
std::string redact_passwords(const std::string& body);

}  // namespace account_service
