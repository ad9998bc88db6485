/*
 * Cross-origin access hangs on one exact comparison of the request's Origin with the configured
 * list, made by both entry points.
 */
#include "tools/account-service/cors.h"

#include <algorithm>

namespace account_service {

namespace {

bool is_allowed(const httplib::Request& req, const std::vector<std::string>& allowed) {
  if (!req.has_header("Origin")) return false;
  auto origin = req.get_header_value("Origin");
  return std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

}  // namespace

void add_cors_headers(const httplib::Request& req, httplib::Response& res,
                      const std::vector<std::string>& allowed) {
  // Set before the check, so refused answers carry it too; otherwise a cache could replay one
  // without the allow header to a listed origin.
  res.set_header("Vary", "Origin");
  if (!is_allowed(req, allowed)) return;
  res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
  res.set_header("Access-Control-Expose-Headers", "access-token, vormix-format");
}

void answer_preflight(const httplib::Request& req, httplib::Response& res,
                      const std::vector<std::string>& allowed) {
  if (!is_allowed(req, allowed)) {
    res.status = 403;
    return;
  }
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
  res.set_header("Access-Control-Allow-Headers",
                 "Accept, Authorization, Content-Type, X-Token-Auth");
  res.set_header("Access-Control-Max-Age", "600");
  res.status = 204;
}

}  // namespace account_service
