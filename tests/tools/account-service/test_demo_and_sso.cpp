// The demo endpoints that the demo apps' actions call, and the single-sign-on
// start page that stands in for the identity provider.
#include "tests/tools/account-service/service_process.h"
#include "tools/account-service/demo_catalogue.h"

#include <gtest/gtest.h>

#include <regex>

using account_service_test::Answer;
using account_service_test::bearer;
using account_service_test::bundle_of;
using account_service_test::Headers;
using account_service_test::request;
using account_service_test::request_json;
using account_service_test::ServiceProcess;
using account_service_test::sign_up_and_in;
using nlohmann::json;

namespace {

// A case without a check is judged by its status and format header alone.
struct DemoCase {
  const char* name;
  std::string method;
  std::string path;
  std::string body;
  int status;
  std::string format_header;  // "" = no header
  std::function<void(const Answer&)> check;
};

TEST(DemoActions, AnswerWithTheChosenStatusAndFormat) {
  ServiceProcess service;
  // Builds the check for one status: the echo must repeat the number and call it ok below 400, so
  // 200 is ok while 418 and 503 are not.
  auto is_echo_of = [](int status) {
    return [status](const Answer& a) {
      auto body = a.json();
      EXPECT_EQ(body["status"], status);
      EXPECT_EQ(body["ok"], status < 400);
    };
  };
  auto empty = [](const Answer& a) { EXPECT_TRUE(a.body.empty()); };
  auto statistics = [](const Answer& a) {
    auto body = a.json();
    // A failed ASSERT leaves only this lambda; the remaining cases still run.
    ASSERT_TRUE(body.is_array());
    ASSERT_FALSE(body.empty());
    for (const auto& card : body) {
      EXPECT_TRUE(card["label"].is_string());
      EXPECT_TRUE(card.contains("value"));
    }
    EXPECT_EQ(body[0]["icon"], "up");
  };
  // Items come in groups of two, so that a parser's path spreads two lists.
  auto items = [](size_t count) {
    // Flattens the groups into one list and holds its length against both the expected count and
    // the answer's own count field. Five items at no more than two a group, for instance, take at
    // least three groups.
    return [count](const Answer& a) {
      json list = json::array();
      // The parsed answer needs a name of its own: a loop straight over a part of a.json() would
      // refer into a temporary that is already gone.
      const json body = a.json();
      for (const auto& group : body["results"]) {
        EXPECT_LE(group["items"].size(), 2u);
        for (const auto& item : group["items"]) list.push_back(item);
      }
      ASSERT_EQ(list.size(), count) << a.body;
      EXPECT_EQ(body["count"], count);
      for (const auto& item : list) {
        EXPECT_TRUE(item["title"].is_string());
        EXPECT_TRUE(item["details"]["summary"].is_string());
        EXPECT_TRUE(item["links"]["html"].is_string());
      }
    };
  };
  // Most rows ask for a status and expect it back, while abc and 999 are refused with 400. The
  // auto rows check that the format header follows the format asked for, even one without a
  // meaning such as table, and that it stays when the body is empty.
  const std::vector<DemoCase> cases = {
      {"get 200", "GET", "/mock/status?status=200", "", 200, "", is_echo_of(200)},
      {"default status", "GET", "/mock/status", "", 200, "", is_echo_of(200)},
      {"teapot", "GET", "/mock/status?status=418", "", 418, "", is_echo_of(418)},
      {"server error", "GET", "/mock/status?status=503", "", 503, "", is_echo_of(503)},
      {"unknown kind 422", "GET", "/mock/status?status=422", "", 422, "", is_echo_of(422)},
      {"no content", "GET", "/mock/status?status=204", "", 204, "", empty},
      {"not a status", "GET", "/mock/status?status=abc", "", 400, "", nullptr},
      {"status out of range", "GET", "/mock/status?status=999", "", 400, "", nullptr},
      {"post a note", "POST", "/mock/notes/inbox?status=201", R"({"topic":"inbox","title":"Hi"})", 201, "",
       [](const Answer& a) {
         EXPECT_EQ(a.json()["body"]["title"], "Hi");
         // The echoed path leaves out the query, which was part of the request.
         EXPECT_EQ(a.json()["path"], "/mock/notes/inbox");
       }},
      {"put a note", "PUT", "/mock/notes/inbox", R"({"body":"text"})", 200, "", is_echo_of(200)},
      {"statistics", "GET", "/mock/statistics", "", 200, "", statistics},
      {"search finds by summary", "GET", "/mock/search?q=FLAT+white", "", 200, "", items(1)},
      {"search finds nothing", "GET", "/mock/search?q=zebra", "", 200, "", items(0)},
      {"auto as statistics", "GET", "/mock/auto?format=statistics", "", 200, "statistics", statistics},
      {"auto as suggestions", "GET", "/mock/auto?format=suggestions", "", 200, "suggestions", items(5)},
      {"auto as json", "GET", "/mock/auto?format=json&status=201", "", 201, "json", is_echo_of(201)},
      {"auto without header", "GET", "/mock/auto?format=none", "", 200, "", is_echo_of(200)},
      {"auto with an unknown format", "GET", "/mock/auto?format=table", "", 200, "table", is_echo_of(200)},
      {"auto with an empty body keeps its header", "GET", "/mock/auto?format=statistics&empty=true", "", 200,
       "statistics", empty},
      {"auto with no content keeps its header", "GET", "/mock/auto?format=suggestions&status=204", "", 204,
       "suggestions", empty},
      {"auto as text", "GET", "/mock/auto?format=text", "", 200, "text",
       [](const Answer& a) {
         // Answer::json parses without throwing, so text that is not JSON comes back as a
         // discarded value.
         EXPECT_TRUE(a.json().is_discarded());
         EXPECT_FALSE(a.body.empty());
       }},
      {"ping", "GET", "/mock/ping", "", 200, "", [](const Answer& a) { EXPECT_EQ(a.json()["pong"], true); }},
      {"open app", "GET", "/mock/open/time", "", 200, "", [](const Answer& a) { EXPECT_TRUE(a.json()["time"].is_string()); }},
      {"icon", "GET", "/mock/icon.svg", "", 200, "", [](const Answer& a) {
         EXPECT_EQ(a.header("Content-Type"), "image/svg+xml");
       }},
      {"item page", "GET", "/mock/items/coffee", "", 200, "", nullptr},
      {"large answer of exactly the size asked", "GET", "/mock/large?bytes=1024", "", 200, "",
       [](const Answer& a) {
         // The wrapper {"padding":""} alone takes 14 characters, which is why 14 is the smallest
         // size accepted below and 13 is refused. The refused 83886081 is one more than 80 times
         // 1024 times 1024.
         EXPECT_EQ(a.body.size(), 1024u);
         EXPECT_TRUE(a.json()["padding"].is_string());
       }},
      {"smallest large answer", "GET", "/mock/large?bytes=14", "", 200, "",
       [](const Answer& a) { EXPECT_EQ(a.body, R"({"padding":""})"); }},
      {"large answer too small", "GET", "/mock/large?bytes=13", "", 400, "", nullptr},
      {"large answer too large", "GET", "/mock/large?bytes=83886081", "", 400, "", nullptr},
      {"large answer without a number", "GET", "/mock/large?bytes=1e3", "", 400, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = request(service, c.method, c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(answer.header("vormix-format"), c.format_header);
    // header() gives an empty string both for a missing header and for an empty one, so its
    // presence is checked separately.
    EXPECT_EQ(answer.has_header("vormix-format"), !c.format_header.empty());
    // An empty std::function would throw when called.
    if (c.check) c.check(answer);
  }
}

TEST(DemoActions, EchoShowsWhatTheRequestCarried) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "echo@vormix.test");
  auto bundle = bundle_of(service, user.token);
  std::string mock_token;
  // The token comes from the bundle, where the method of kind token carries it in the open, so the
  // test does not have to know its value.
  for (const auto& method : bundle["authentication_methods"]) {
    if (method["kind"] == "token") mock_token = method["token"];
  }
  // Without this, a bundle lacking such a method would show up only as a confusing mismatch
  // further down.
  ASSERT_FALSE(mock_token.empty());
  auto answer = request(service, "GET", "/mock/status?status=200&message=hello+there", "", bearer(mock_token));
  auto body = answer.json();
  // The plus sign in the query is decoded to a space.
  EXPECT_EQ(body["message"], "hello there");
  EXPECT_EQ(body["query"]["status"], "200");
  EXPECT_EQ(body["authorization"], "Bearer " + mock_token);
  EXPECT_EQ(body["authenticated"], true);
  // A different token is not refused here: the echo still comes and reports the mismatch in its
  // flag.
  EXPECT_EQ(request(service, "GET", "/mock/status", "", bearer("other")).json()["authenticated"], false);
}

// The new user's credential of an authentication method.
json credential_of(const json& bundle, int64_t method_id) {
  // Returns the first match. Without one the result is null, which the is_object checks of the
  // caller catch before any field is read.
  for (const auto& c : bundle["authentication_credentials"]) {
    if (c["authentication_method_id"] == method_id) return c;
  }
  return json();
}

TEST(DemoActions, ScopedAndOauthAppsCheckTheUsersCredentials) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "creds@vormix.test");
  const auto bundle = bundle_of(service, user.token);
  json scoped = credential_of(bundle, account_service::kMockScopedMethodId);
  json oauth = credential_of(bundle, account_service::kMockOauthMethodId);
  json lasting = credential_of(bundle, account_service::kMockLastingMethodId);
  json stale = credential_of(bundle, account_service::kMockStaleMethodId);
  // Signing up is expected to give the user a credential for each of the four methods without a
  // further request.
  ASSERT_TRUE(scoped.is_object() && oauth.is_object() && lasting.is_object() && stale.is_object());
  EXPECT_TRUE(scoped["expires_at"].is_null());
  EXPECT_TRUE(lasting["expires_at"].is_null());
  // Timestamps in one form, so text order is time order.
  EXPECT_GT(oauth["expires_at"].get<std::string>(), account_service::utc_timestamp(-1));
  // This bound is computed after the credential was issued, so time spent in between only loosens
  // it.
  EXPECT_LE(oauth["expires_at"].get<std::string>(),
            account_service::utc_timestamp(account_service::kMockOauthLifetimeSeconds));
  // The stale credential has already expired when the user receives it, so the test needs no
  // waiting.
  EXPECT_LT(stale["expires_at"].get<std::string>(), account_service::utc_timestamp());

  // This app expects the scheme word Token and not Bearer, so the header is written out here.
  auto whoami = request(service, "GET", "/mock/scoped/whoami", "",
                        {{"Authorization", "Token " + scoped["scoped_token"].get<std::string>()}});
  ASSERT_EQ(whoami.status, 200) << whoami.body;
  EXPECT_EQ(whoami.json()["user"]["email"], "creds@vormix.test");
  EXPECT_EQ(request(service, "GET", "/mock/scoped/whoami", "", {{"Authorization", "Token wrong"}}).status, 401);
  EXPECT_EQ(request(service, "GET", "/mock/scoped/whoami", "", {}).status, 401);

  // bearer takes a string, so the json value is converted at the call, and a missing token throws
  // instead of being sent as text.
  auto oauth_whoami = [&](const json& token) { return request(service, "GET", "/mock/oauth/whoami", "", bearer(token)); };
  // A credential whose expiry is null is accepted, while the stale one below is recognised but
  // refused for its age.
  EXPECT_EQ(oauth_whoami(lasting["access_token"]).status, 200);
  auto expired = oauth_whoami(stale["access_token"]);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.json()["error"], "the access token has expired");

  // Renewal goes through the account API under the user's own sign-in token, not under the app
  // token being renewed.
  auto refresh = [&](const json& credential) {
    return request_json(service, "PUT",
                        "/api/v1/authentication_credentials/" + std::to_string(credential["id"].get<int64_t>()),
                        {{"refresh", true}}, user.token);
  };
  // The stale app's credential cannot be renewed.
  EXPECT_EQ(refresh(stale).status, 500);
  // The failed renewal must not have revived the old token.
  EXPECT_EQ(oauth_whoami(stale["access_token"]).status, 401);

  // The renewal answers the changed credential, and its new access token has to work at once.
  auto fresh = refresh(oauth).json();
  auto after = oauth_whoami(fresh["access_token"]);
  ASSERT_EQ(after.status, 200) << after.body;
  EXPECT_EQ(after.json()["authenticated_with"], "oauth");
  // The replaced token is refused although its own lifetime was not over, so a renewal also ends
  // the token before it.
  EXPECT_EQ(oauth_whoami(oauth["access_token"]).status, 401);
}

// Gives an empty string when the page has no such field. The match points into page, so the result
// is copied out of it.
std::string state_of(const std::string& page) {
  std::smatch m;
  static const std::regex state(R"re(name="state" value="([A-Za-z0-9_-]+)")re");
  return std::regex_search(page, m, state) ? m[1].str() : std::string();
}

// Posts what the start page's form would send. request cannot do this, as it labels each body as
// JSON. The state needs no escaping, since state_of accepts only letters, digits, dashes and
// underscores.
Answer callback(const ServiceProcess& service, const std::string& state, const std::string& outcome) {
  auto cli = service.client();
  auto result = cli.Post("/oauth/google_oauth2/callback", "state=" + state + "&outcome=" + outcome,
                         "application/x-www-form-urlencoded");
  if (!result) return {};
  return {result->status, result->body, result->headers};
}

TEST(SingleSignOn, StartPageOffersTheDemoUserAndACancel) {
  ServiceProcess service;
  auto page = request(service, "GET", "/oauth/google_oauth2/init");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  // The tests post to this address themselves, so this check ties the form on the page to the
  // callback they use.
  EXPECT_NE(page.body.find(R"(action="/oauth/google_oauth2/callback")"), std::string::npos);
  EXPECT_NE(page.body.find(R"(id="sign-in-demo")"), std::string::npos);
  EXPECT_NE(page.body.find(R"(id="cancel-sign-in")"), std::string::npos);
  // A page without the field would give length 0 here, so the comparison below works on a real
  // state.
  EXPECT_EQ(state_of(page.body).size(), 43u);
  // Every showing has its own state.
  EXPECT_NE(state_of(request(service, "GET", "/oauth/google_oauth2/init").body), state_of(page.body));
}

TEST(SingleSignOn, SuccessStoresBothHandOverKeysWithAWorkingToken) {
  ServiceProcess service;
  // A callback needs a state that the service handed out, so the start page is fetched first.
  auto state = state_of(request(service, "GET", "/oauth/google_oauth2/init").body);
  auto page = callback(service, state, "success");
  ASSERT_EQ(page.status, 200);
  std::smatch m;
  // The pattern takes a token of exactly 43 characters between the quotes, the length that a
  // password sign-in gives as well.
  ASSERT_TRUE(std::regex_search(page.body, m,
                                std::regex(R"(localStorage\.setItem\('vormix-oauth-access-token','([A-Za-z0-9_-]{43})'\))")))
      << page.body;
  // Copied out because the match only points into page.body.
  const std::string token = m[1];
  EXPECT_NE(page.body.find("localStorage.setItem('vormix-oauth-success','true')"), std::string::npos);

  // The token from the page is used the way an app would use it, to sign in without a password and
  // learn who the user is.
  auto sign_in = request_json(service, "POST", "/api/v1/auth/sign_in", {{"user", {{"access_token", token}}}});
  ASSERT_EQ(sign_in.status, 200);
  EXPECT_EQ(sign_in.json()["email"], "demo@vormix.test");
  // The same token also works as a bearer token, and the demo user comes with three shortcuts.
  EXPECT_EQ(bundle_of(service, token)["shortcuts"].size(), 3u);

  // A state is good for one callback only; a made-up one for none.
  EXPECT_EQ(callback(service, state, "success").status, 400);
  EXPECT_EQ(callback(service, "made-up", "success").status, 400);
  // The demo user has no password to sign in with.
  EXPECT_EQ(request_json(service, "POST", "/api/v1/auth/sign_in",
                         {{"user", {{"email", "demo@vormix.test"}, {"password", "anything at all"}}}})
                .status,
            401);
}

TEST(SingleSignOn, CancelStoresAFailedOutcomeAndNoToken) {
  ServiceProcess service;
  // Cancelling posts to the same callback and is answered with 200 too; the failure shows only in
  // what the page's script stores.
  auto page = callback(service, state_of(request(service, "GET", "/oauth/google_oauth2/init").body), "failure");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("localStorage.setItem('vormix-oauth-success','false')"), std::string::npos);
  // The token key is removed as well, so that one left by an earlier sign-in is not taken for the
  // result of this one.
  EXPECT_NE(page.body.find("localStorage.removeItem('vormix-oauth-access-token')"), std::string::npos);
  // The search text starts at setItem, so the removeItem call above does not match it.
  EXPECT_EQ(page.body.find("setItem('vormix-oauth-access-token'"), std::string::npos);
}

}  // namespace
