// Cross-origin answers for the pages' own fetch. Only the configured page
// origins are reflected (never "*"), and no credentials are allowed.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

namespace account_service {

// Adds Access-Control-Allow-Origin (and what goes with it) when the request's
// Origin is one of `allowed`.
void add_cors_headers(const httplib::Request& req, httplib::Response& res,
                      const std::vector<std::string>& allowed);

// Answers an OPTIONS request: 204 with the allowed methods and headers for an
// allowed origin, 403 for any other origin. The origin itself is added by
// add_cors_headers, which runs for every answer.
void answer_preflight(const httplib::Request& req, httplib::Response& res,
                      const std::vector<std::string>& allowed);

}  // namespace account_service
