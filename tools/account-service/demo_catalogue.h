// The demo apps that every user's bundle carries: `vormix_mock`, whose
// actions answer with the status and format the user picks, and three small
// apps that show the other ways an app authenticates. Their actions call the
// demo endpoints of this same server (mock_routes.h).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace account_service {

// Authentication methods of the demo apps; the demo endpoints check the
// credentials of the scoped-token and OAuth ones.
inline constexpr int64_t kMockTokenMethodId = 1;
inline constexpr int64_t kMockScopedMethodId = 2;
inline constexpr int64_t kMockOauthMethodId = 3;
inline constexpr int64_t kMockOpenMethodId = 4;
// Two more OAuth apps: one whose credential never expires, and one whose
// credential has expired and cannot be refreshed (the refresh answers 500).
inline constexpr int64_t kMockLastingMethodId = 5;
inline constexpr int64_t kMockStaleMethodId = 6;
// The methods whose credentials the OAuth demo endpoint accepts.
inline constexpr int64_t kMockOauthMethodIds[] = {kMockOauthMethodId, kMockLastingMethodId, kMockStaleMethodId};

// Seconds after sign-up at which a new user's first OAuth credential expires:
// soon enough that a page refreshes it before its first use.
inline constexpr int64_t kMockOauthLifetimeSeconds = 5;

// Object with the arrays "apps", "actions", "parameters",
// "authentication_methods" and "action_response_parsers" of the demo apps.
// `origin` is this server's public origin; `mock_token` the token of the
// `vormix_mock` app's method of kind "token".
nlohmann::json demo_catalogue(const std::string& origin, const std::string& mock_token);

// Records a new user starts with, as (table, record without id) pairs:
// aliases and shortcuts that use the demo app, and credentials for the
// scoped-token and OAuth demo apps (the first OAuth one about to expire, so
// that its first use is refreshed; one that never expires; one expired).
std::vector<std::pair<std::string, nlohmann::json>> new_user_records(int64_t user_id);

// Current UTC time as "2024-09-23T08:05:45Z", shifted by `seconds`.
std::string utc_timestamp(int64_t seconds_from_now = 0);

}  // namespace account_service
