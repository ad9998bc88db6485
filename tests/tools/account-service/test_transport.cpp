// What every request meets: CORS for the pages' own fetch, the request log,
// the size limit, unknown paths, and the update endpoints.
#include "tests/tools/account-service/service_process.h"

#include <gtest/gtest.h>

#include <fstream>

using account_service_test::Answer;
using account_service_test::bearer;
using account_service_test::Headers;
using account_service_test::request;
using account_service_test::request_json;
using account_service_test::ServiceProcess;
using account_service_test::sign_up_and_in;
using account_service_test::TempDir;
using nlohmann::json;

namespace {

// The same value is the default allowed origin in the options, so the tests that start the service
// without flags depend on the two staying equal.
const std::string kPageOrigin = "vormix://localhost";

// Browsers send a preflight without the Authorization header, so it has to be answered before any
// check of the token, even on paths that need one.
TEST(Cors, PreflightFromThePagesOriginIsAnswered) {
  ServiceProcess service;
  for (const char* path : {"/api/v1/users/bundle", "/api/v1/auth/sign_up", "/api/v1/authentication_credentials/5"}) {
    SCOPED_TRACE(path);
    auto answer = request(service, "OPTIONS", path, "",
                          {{"Origin", kPageOrigin},
                           {"Access-Control-Request-Method", "PUT"},
                           {"Access-Control-Request-Headers", "authorization,content-type"}});
    EXPECT_EQ(answer.status, 204);
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), kPageOrigin);
    EXPECT_NE(answer.header("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
    EXPECT_NE(answer.header("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    EXPECT_NE(answer.header("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
    // The token travels in a header that the page sets itself, so the answer does not offer the
    // browser's credentials mode.
    EXPECT_FALSE(answer.has_header("Access-Control-Allow-Credentials"));
    // Browsers reject an answer that carries this header twice, hence the count as well as the
    // value.
    EXPECT_EQ(answer.headers.count("Access-Control-Allow-Origin"), 1u);
  }
}

TEST(Cors, OtherOriginsAreNotReflected) {
  ServiceProcess service;
  for (const char* origin : {"http://evil.test", "vormix://localhost.evil.test", "null", "*"}) {
    SCOPED_TRACE(origin);
    auto preflight = request(service, "OPTIONS", "/api/v1/users/bundle", "",
                             {{"Origin", origin}, {"Access-Control-Request-Method", "GET"}});
    EXPECT_EQ(preflight.status, 403);
    EXPECT_FALSE(preflight.has_header("Access-Control-Allow-Origin"));
    auto plain = request(service, "GET", "/mock/ping", "", {{"Origin", origin}});
    // A plain request is still served. It is the browser that withholds the answer from the page
    // when the allowing header is absent.
    EXPECT_EQ(plain.status, 200);
    EXPECT_FALSE(plain.has_header("Access-Control-Allow-Origin"));
  }
}

TEST(Cors, AnswersToThePagesOriginCarryItAndExposeTheTokenHeader) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "cors@vormix.test");
  auto bundle = request(service, "GET", "/api/v1/users/bundle", "",
                        {{"Origin", kPageOrigin}, {"Authorization", "Bearer " + user.token}});
  EXPECT_EQ(bundle.status, 200);
  EXPECT_EQ(bundle.header("Access-Control-Allow-Origin"), kPageOrigin);
  // A script on another origin can read just a few standard response headers unless the others are
  // exposed by name.
  EXPECT_NE(bundle.header("Access-Control-Expose-Headers").find("access-token"), std::string::npos);
  // Vary keeps a cache from handing an answer made for one origin to a page of another.
  EXPECT_NE(bundle.header("Vary").find("Origin"), std::string::npos);
  // Refusals carry it too, so that the page can read the messages.
  auto refused = request(service, "POST", "/api/v1/auth/sign_up", "{}", {{"Origin", kPageOrigin}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), kPageOrigin);
}

TEST(Cors, AnotherPageOriginCanBeAllowed) {
  ServiceProcess service({"--allow-origin", "http://localhost:5173"});
  auto answer = request(service, "GET", "/mock/ping", "", {{"Origin", "http://localhost:5173"}});
  EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "http://localhost:5173");
  // The flag replaces the default origin instead of adding to it, so the usual page origin is now
  // refused the header.
  EXPECT_FALSE(request(service, "GET", "/mock/ping", "", {{"Origin", kPageOrigin}})
                   .has_header("Access-Control-Allow-Origin"));
}

// Gives the log as an array with the oldest request first; the tests index into it on that basis.
json request_log(const ServiceProcess& service) { return request(service, "GET", "/__requests").json(); }

TEST(RequestLog, RecordsWhatEachRequestCarriedAndCanBeCleared) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "log@vormix.test", "secret password");
  // Signing up and in has already filled the log, so it is emptied to make the next three requests
  // entries 0, 1 and 2.
  EXPECT_EQ(request(service, "DELETE", "/__requests").status, 204);
  EXPECT_EQ(request_log(service), json::array());

  // No record with this public id was created and the answer is not looked at; the request is sent
  // for what the log keeps of it.
  request(service, "PUT", "/api/v1/shortcuts/-1?public_id=sht_x&b=2",
          R"({"title":"T"})", {{"Authorization", "Bearer " + user.token}, {"X-Token-Auth", "Bearer " + user.token}});
  request_json(service, "POST", "/api/v1/auth/sign_in",
               {{"user", {{"email", "log@vormix.test"}, {"password", "secret password"}}}});
  request(service, "OPTIONS", "/api/v1/users/bundle", "", {{"Origin", kPageOrigin}});

  auto log = request_log(service);
  ASSERT_EQ(log.size(), 3u) << log;  // the log's own requests are not in it
  const auto& put = log[0];
  EXPECT_EQ(put["method"], "PUT");
  // The target is split at the "?": the path ends in "/-1", the query keeps its raw text, and
  // params holds the same query taken apart by name.
  EXPECT_EQ(put["path"], "/api/v1/shortcuts/-1");
  EXPECT_EQ(put["query"], "public_id=sht_x&b=2");
  EXPECT_EQ(put["params"]["public_id"], "sht_x");
  EXPECT_EQ(put["headers"]["authorization"], "Bearer " + user.token);
  // Header names are logged in lower case, although this one was sent as "X-Token-Auth".
  EXPECT_EQ(put["headers"]["x-token-auth"], "Bearer " + user.token);
  EXPECT_EQ(put["headers"]["content-type"], "application/json");
  EXPECT_EQ(put["body"], R"({"title":"T"})");

  // Passwords never reach the log; the keys stay, in their order.
  const auto& sign_in = log[1];
  // The body is compared as text, so the replacement must leave the email and the order of the
  // keys as they were.
  EXPECT_EQ(sign_in["body"], R"({"user":{"email":"log@vormix.test","password":"[redacted]"}})");
  // What the process itself prints must be free of the password too, not just the log served over
  // HTTP.
  EXPECT_EQ(service.output().find("secret password"), std::string::npos);
  EXPECT_EQ(log[2]["method"], "OPTIONS");
}

TEST(RequestLog, RefusedAndUnknownRequestsAreRecordedToo) {
  ServiceProcess service;
  request(service, "GET", "/no/such/path");
  request(service, "GET", "/api/v1/users/bundle");
  auto log = request_log(service);
  // Nobody signs up here, so the log needs no clearing first and holds just these two requests.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["path"], "/no/such/path");
  EXPECT_EQ(log[1]["path"], "/api/v1/users/bundle");
}

TEST(Transport, UnknownPathsAndOversizedBodiesAreRefused) {
  ServiceProcess service;
  auto missing = request(service, "GET", "/api/v2/anything");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json()["errors"]["full_messages"], json({"Not found"}));
  // This is 2,097,152 bytes that are not JSON either; 413 instead of 400 shows that the size is
  // judged before the content.
  auto big = request(service, "POST", "/api/v1/auth/sign_up", std::string(2 * 1024 * 1024, 'x'));
  EXPECT_EQ(big.status, 413);
  // Still serving afterwards.
  EXPECT_EQ(request(service, "GET", "/mock/ping").status, 200);
}

TEST(Transport, HostileBodiesGetClearErrorsAndTheServiceGoesOn) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "hostile@vormix.test");
  // A parser that calls itself once for each level could run out of stack on 100,000 open
  // brackets.
  const std::string deep(100000, '[');
  // The brackets are never closed, so this body cannot be parsed, and the password cannot be found
  // by walking a parsed object.
  const std::string deep_with_password = R"({"user":{"password":"hunter22","x":)" + deep;
  struct Case {
    const char* name;
    std::string method, path, body;
    int status;
  };
  // "deep change" closes all its brackets and is well-formed, so it is refused for its depth
  // alone. At over 200,000 bytes it must also stay under the size limit, or it would get 413. The
  // echo endpoint accepts the unreadable text, and sign-in treats it as a failed login.
  const std::vector<Case> cases = {
      {"deep sign-up", "POST", "/api/v1/auth/sign_up", deep, 400},
      {"deep record", "POST", "/api/v1/shortcuts/", R"({"title":)" + deep, 400},
      {"deep change", "PUT", "/api/v1/shortcuts/10001", R"({"title":)" + deep + std::string(100000, ']') + "}", 400},
      {"invalid UTF-8", "POST", "/api/v1/aliases/", "{\"handle\":\"\xff\xfe\",\"command\":\"x\"}", 400},
      {"deep echo", "POST", "/mock/status", deep, 200},
      {"password in unreadable body", "POST", "/api/v1/auth/sign_in", deep_with_password, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(request(service, c.method, c.path, c.body, bearer(user.token)).status, c.status);
  }
  EXPECT_EQ(request(service, "GET", "/mock/ping").status, 200);
  // The log is searched as raw text, so the password would be found in whichever field it turned
  // up.
  auto log = request(service, "GET", "/__requests").body;
  EXPECT_EQ(log.find("hunter22"), std::string::npos);
}

// Sends each of the 11 bodies to each of the 16 routes, 176 requests to one process, so whatever
// an earlier request stored is still there for the later ones.
TEST(Transport, NoRouteAnswersOddBodiesWithAServerError) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "odd-bodies@vormix.test");
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"POST", "/api/v1/auth/sign_up"},
      {"POST", "/api/v1/auth/sign_in"},
      {"GET", "/api/v1/users/bundle"},
      {"POST", "/api/v1/shortcuts/"},
      {"POST", "/api/v1/authentication_credentials/"},
      {"PUT", "/api/v1/aliases/10001"},
      {"PUT", "/api/v1/authentication_credentials/10007"},
      {"PUT", "/api/v1/shortcuts/-1?public_id=%00"},
      {"DELETE", "/api/v1/apps/-1?public_id="},
      {"POST", "/mock/status?status="},
      {"POST", "/mock/notes/%2e%2e"},
      {"GET", "/mock/auto?format=%ff&status=204"},
      {"GET", "/mock/search?q=%"},
      {"GET", "/mock/oauth/whoami"},
      {"POST", "/oauth/google_oauth2/callback"},
      {"GET", "/releases?kind=desktop&target=&version="},
  };
  const std::vector<std::string> bodies = {
      "", "null", "[]", "{}", "\"text\"", "5", R"({"user":5})", R"({"user":{"email":["x"],"password":{}}})",
      R"({"refresh":null,"title":[],"keys":{},"authentication_method_id":{"a":1}})", std::string("\0\xff{", 3),
      "state=&outcome=success",
  };
  for (const auto& [method, path] : routes) {
    for (const auto& body : bodies) {
      SCOPED_TRACE(method + " " + path + " with " + body);
      auto answer = request(service, method, path, body, bearer(user.token));
      // Zero is no HTTP status, yet it would pass the check below, so it is ruled out first.
      EXPECT_GT(answer.status, 0);
      EXPECT_LT(answer.status, 500) << answer.body;
    }
  }
}

TEST(Transport, ListensOnLoopbackOnly) {
  ServiceProcess service;
  // The check goes by the address the process prints, so a change to the wording of that line
  // breaks it.
  EXPECT_NE(service.output().find("listening on http://127.0.0.1:" + std::to_string(service.port())),
            std::string::npos);
}

// Both forms of the update address answer 204, which tells the client that there is nothing to
// install.
TEST(Releases, WithoutAReleasesFolderThereIsNeverAnUpdate) {
  ServiceProcess service;
  EXPECT_EQ(request(service, "GET", "/releases?kind=desktop&target=linux&version=0.3.3").status, 204);
  EXPECT_EQ(request(service, "GET", "/update/daltomere/vormix/linux-x86_64/0.3.3").status, 204);
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// service is started.
void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(Releases, ANewerReleaseIsAnsweredWithItsFileAndSignature) {
  // Declared before the service and therefore destroyed after it, so the folder object outlives
  // the process that reads from it.
  TempDir releases;
  write(releases.path() / "release.json",
        R"({"version":"0.4.0","notes":"Faster","pub_date":"2024-10-01T00:00:00Z",
            "platforms":{"linux-x86_64":{"file":"vormix-0.4.0.tar.gz"}}})");
  write(releases.path() / "vormix-0.4.0.tar.gz", "package bytes");
  // The signature is found by the package's name plus ".sig". Its final newline is missing from
  // the answer below, while the one inside stays.
  write(releases.path() / "vormix-0.4.0.tar.gz.sig", "untrusted comment: x\nRWQ...\n");
  ServiceProcess service({"--releases", releases.path().string()});

  struct Case {
    std::string path;
    int status;
  };
  // With 0.4.0 on offer, 0.3.3 gets an update, while 0.4.0 and 1.0.0 get 204, so a newer client is
  // never moved back. The query form finds the linux-x86_64 package from "linux" alone; the path
  // form names the architecture, and linux-aarch64 has no package.
  const std::vector<Case> cases = {
      {"/releases?kind=desktop&target=linux&version=0.3.3", 200},
      {"/update/daltomere/vormix/linux-x86_64/0.3.3", 200},
      {"/update/daltomere/vormix/linux-x86_64/0.4.0", 204},  // already current
      {"/releases?kind=desktop&target=linux&version=1.0.0", 204},
      {"/releases?kind=desktop&target=darwin&version=0.3.3", 204},  // no package for it
      {"/update/daltomere/vormix/linux-aarch64/0.3.3", 204},
      {"/releases?kind=desktop&target=linux&version=three", 400},
      {"/releases?kind=mobile&target=linux&version=0.3.3", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = request(service, "GET", c.path);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    // The other statuses carry no update to parse, so the checks below would fail on them.
    if (c.status != 200) continue;
    auto update = answer.json();
    EXPECT_EQ(update["version"], "0.4.0");
    EXPECT_EQ(update["notes"], "Faster");
    EXPECT_EQ(update["pub_date"], "2024-10-01T00:00:00Z");
    EXPECT_EQ(update["signature"], "untrusted comment: x\nRWQ...");
    EXPECT_EQ(update["url"], service.origin() + "/releases/files/vormix-0.4.0.tar.gz");
  }
  auto file = request(service, "GET", "/releases/files/vormix-0.4.0.tar.gz");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "package bytes");
  // Decoded, the name is "../release.json", which climbs out of the folder; it must be answered
  // like a file that does not exist.
  EXPECT_EQ(request(service, "GET", "/releases/files/..%2Frelease.json").status, 404);
  EXPECT_EQ(request(service, "GET", "/releases/files/missing.tar.gz").status, 404);
}

}  // namespace
