// The stand-in's routes, one group per file.
#pragma once

#include "tools/account-service/context.h"

#include <httplib.h>

#include <optional>

namespace account_service {

// Sign-up, sign-in, the user bundle, records and credential refresh under /api/v1/.
void add_api_routes(httplib::Server& server, Context& ctx);
// The demo endpoints that the demo apps' actions call, under /mock/.
void add_mock_routes(httplib::Server& server, Context& ctx);
// The single-sign-on start page that stands in for the identity provider.
void add_oauth_routes(httplib::Server& server, Context& ctx);
// The two update endpoints and the release files.
void add_release_routes(httplib::Server& server, Context& ctx);

// The user whose token the request carries as "Authorization: Bearer ...".
std::optional<User> authenticated_user(const httplib::Request& req, Context& ctx);
// {"id", "email", "display_name", "created_at"}.
nlohmann::json user_json(const User& user);
// A new token for the user, stored as its digest; the token itself is answered.
std::string issue_token(Context& ctx, int64_t user_id);
// A new user with the demo aliases, shortcuts and credentials.
std::optional<User> create_user_with_demo_records(Context& ctx, const std::string& email,
                                                  const std::string& password_hash,
                                                  const std::string& display_name);

}  // namespace account_service
