// Sign-up, sign-in both ways, the access-token header, bearer authentication
// and how passwords and tokens are kept.
#include "tests/tools/account-service/service_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using account_service_test::Answer;
using account_service_test::bearer;
using account_service_test::request;
using account_service_test::request_json;
using account_service_test::ServiceProcess;
using account_service_test::sign_up_and_in;
using nlohmann::json;

namespace {

// An object without these keys yields null, which equals no expected list. A body that is not JSON
// makes the lookup throw, which fails the test too.
json messages_of(const Answer& answer) { return answer.json()["errors"]["full_messages"]; }

// The body is raw text rather than a json value, so that a case can also send something that does
// not parse.
struct SignUpCase {
  const char* name;
  std::string body;
  int status;
  std::vector<std::string> messages;
};

TEST(AccountSignUp, RefusesBadInputWithMessagesForTheUser) {
  ServiceProcess service;
  // This user has to exist before the table runs, as the case of the taken email depends on it.
  ASSERT_EQ(request_json(service, "POST", "/api/v1/auth/sign_up",
                         {{"user", {{"email", "taken@vormix.test"}, {"password", "long enough"}}}})
                .status,
            201);
  // Fields that are missing, empty or of the wrong type are expected to read alike, as blank.
  // Status 422 stands for an object with bad fields, 400 for a body that is no JSON object.
  const std::vector<SignUpCase> cases = {
      {"no user object", R"({})", 422, {"Email can't be blank", "Password can't be blank"}},
      {"empty fields", R"({"user":{"email":"","password":""}})", 422,
       {"Email can't be blank", "Password can't be blank"}},
      {"invalid email", R"({"user":{"email":"nobody","password":"long enough"}})", 422, {"Email is invalid"}},
      {"short password", R"({"user":{"email":"a@vormix.test","password":"short"}})", 422,
       {"Password is too short (minimum is 8 characters)"}},
      {"both wrong, in order", R"({"user":{"email":"x@y","password":"1"}})", 422,
       {"Email is invalid", "Password is too short (minimum is 8 characters)"}},
      {"taken, other letter case", R"({"user":{"email":"Taken@Vormix.test","password":"long enough"}})", 422,
       {"Email has already been taken"}},
      {"fields of the wrong type", R"({"user":{"email":5,"password":["x"]}})", 422,
       {"Email can't be blank", "Password can't be blank"}},
      {"not JSON", "user=me", 400, {"The request body must be a JSON object"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = request(service, "POST", "/api/v1/auth/sign_up", c.body);
    EXPECT_EQ(answer.status, c.status);
    // The lists are compared whole, so an extra message or another order fails as well.
    EXPECT_EQ(messages_of(answer), json(c.messages)) << answer.body;
  }
}

TEST(AccountSignUp, CreatesTheUserAndAnswersItsRecord) {
  ServiceProcess service;
  auto answer = request_json(service, "POST", "/api/v1/auth/sign_up",
                             {{"user", {{"email", "ada@vormix.test"}, {"password", "analytical"}}}});
  ASSERT_EQ(answer.status, 201) << answer.body;
  auto user = answer.json();
  // The id is read as 64 bits wide, and get throws if the field is missing or not a number.
  EXPECT_GT(user["id"].get<int64_t>(), 0);
  EXPECT_EQ(user["email"], "ada@vormix.test");
  // No name was sent: the expected one is the part of the email before the @.
  EXPECT_EQ(user["display_name"], "ada");
  EXPECT_FALSE(user.contains("password_hash"));
}

TEST(AccountSignIn, WithPasswordAnswersTokenHeaderAndUser) {
  ServiceProcess service;
  auto signed_in = sign_up_and_in(service, "grace@vormix.test", "compilers!");
  // 256 bits at 6 bits a character need 42.7, so 43 characters without padding.
  EXPECT_EQ(signed_in.token.size(), 43u);  // 32 random bytes, URL-safe base64
  EXPECT_EQ(signed_in.user["email"], "grace@vormix.test");
  EXPECT_EQ(signed_in.user["display_name"], "grace");
  EXPECT_TRUE(signed_in.user["id"].is_number_integer());

  // Every password sign-in gets a token of its own; both stay valid.
  auto again = request_json(service, "POST", "/api/v1/auth/sign_in",
                            {{"user", {{"email", "GRACE@vormix.test"}, {"password", "compilers!"}}}});
  // The second sign-in spells the name in capitals, so a 200 also shows that the email is matched
  // without letter case.
  ASSERT_EQ(again.status, 200);
  EXPECT_NE(again.header("access-token"), signed_in.token);
  // The first token is tried after the second was issued; a sign-in that revoked earlier tokens
  // would fail here.
  EXPECT_EQ(request(service, "GET", "/api/v1/users/bundle", "", bearer(signed_in.token)).status, 200);
}

TEST(AccountSignIn, WithTokenAloneAnswersTheSameTokenAndUser) {
  ServiceProcess service;
  auto signed_in = sign_up_and_in(service, "linus@vormix.test");
  auto answer = request_json(service, "POST", "/api/v1/auth/sign_in",
                             {{"user", {{"access_token", signed_in.token}}}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  // A sign-in by token hands back the token it was given, unlike one by password, which issues
  // another.
  EXPECT_EQ(answer.header("access-token"), signed_in.token);
  EXPECT_EQ(answer.json()["id"], signed_in.user["id"]);
}

TEST(AccountSignIn, PasswordWinsWhenATokenIsSentToo) {
  ServiceProcess service;
  auto signed_in = sign_up_and_in(service, "both@vormix.test", "long enough");
  auto answer = request_json(
      service, "POST", "/api/v1/auth/sign_in",
      {{"user", {{"email", "both@vormix.test"}, {"password", "long enough"}, {"access_token", "bogus"}}}});
  // The token sent along could not sign anybody in, so a 200 means that the email and password
  // decided.
  ASSERT_EQ(answer.status, 200);
  EXPECT_NE(answer.header("access-token"), "bogus");
  EXPECT_NE(answer.header("access-token"), signed_in.token);
}

// Every case expects the same status and text, so the answer does not tell an unknown email from a
// wrong password. A body that is not JSON gets 401 here too, where sign-up answers 400.
TEST(AccountSignIn, RefusesWrongCredentialsWithoutAToken) {
  ServiceProcess service;
  // With this user in place, the first case fails by its password alone and the second by its
  // email alone.
  sign_up_and_in(service, "kay@vormix.test", "smalltalk80");
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"wrong password", R"({"user":{"email":"kay@vormix.test","password":"smalltalk81"}})"},
      {"unknown email", R"({"user":{"email":"nobody@vormix.test","password":"smalltalk80"}})"},
      {"unknown token", R"({"user":{"access_token":"not-a-token"}})"},
      {"password without email", R"({"user":{"password":"smalltalk80"}})"},
      {"nothing", R"({"user":{}})"},
      {"not JSON", "<xml/>"},
      {"empty body", ""},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    auto answer = request(service, "POST", "/api/v1/auth/sign_in", body);
    EXPECT_EQ(answer.status, 401);
    EXPECT_FALSE(answer.has_header("access-token"));
    // The braces make a list of one message, the shape that messages_of returns.
    EXPECT_EQ(messages_of(answer), json({"Invalid login credentials. Please try again."}));
  }
}

// Crosses five requests with five bad credentials, 25 calls in all. Each must get the same 401,
// whatever record its path names.
TEST(AccountBearer, EveryRecordRequestNeedsAValidBearerToken) {
  ServiceProcess service;
  auto signed_in = sign_up_and_in(service, "bearer@vormix.test");
  const std::vector<std::pair<std::string, std::string>> requests = {
      {"GET", "/api/v1/users/bundle"},
      {"POST", "/api/v1/shortcuts/"},
      {"PUT", "/api/v1/shortcuts/10001"},
      {"DELETE", "/api/v1/shortcuts/10001"},
      {"PUT", "/api/v1/authentication_credentials/10007"},
  };
  // The last two carry the real token, so that only the missing or different scheme can be the
  // reason for the refusal.
  const std::vector<std::pair<const char*, account_service_test::Headers>> credentials = {
      {"no header", {}},
      {"wrong token", bearer("wrong")},
      {"empty bearer", {{"Authorization", "Bearer "}}},
      {"other scheme", {{"Authorization", "Basic " + signed_in.token}}},
      {"token without scheme", {{"Authorization", signed_in.token}}},
  };
  for (const auto& [method, path] : requests) {
    for (const auto& [name, headers] : credentials) {
      SCOPED_TRACE(method + " " + path + ": " + name);
      // One body serves every method: it has a field for a credential refresh and one for a
      // shortcut, and request drops it for GET.
      auto answer = request(service, method, path, R"({"refresh":true,"title":"x"})", headers);
      EXPECT_EQ(answer.status, 401);
      EXPECT_EQ(messages_of(answer), json({"You need to sign in or sign up before continuing."}));
    }
  }
  // The scheme word is read without letter case.
  EXPECT_EQ(request(service, "GET", "/api/v1/users/bundle", "",
                    {{"Authorization", "bearer " + signed_in.token}})
                .status,
            200);
}

// Reads one text column of the first row of a query on the service's file.
std::vector<std::string> column(const std::filesystem::path& file, const char* sql) {
  // Opened for reading only, because the service is still running on this folder while the tests
  // look into it. A failed open or query gives an empty list, which the callers' size checks
  // catch.
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
      // Takes the first column of each row, not just of one, so that callers can also check how
      // many rows there are. A NULL becomes an empty string.
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = sqlite3_column_text(stmt, 0);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
    // Finalizing a null statement does nothing, so this also serves a failed prepare.
    sqlite3_finalize(stmt);
  }
  // SQLite can hand out a connection even when opening fails, so it is closed on both paths.
  sqlite3_close(db);
  return out;
}

TEST(AccountStorage, KeepsPasswordHashesAndTokenDigestsOnly) {
  ServiceProcess service;
  auto signed_in = sign_up_and_in(service, "hash@vormix.test", "plain text secret");
  auto file = service.data_dir() / "account-service.sqlite";
  auto hashes = column(file, "SELECT password_hash FROM users");
  ASSERT_EQ(hashes.size(), 1u);
  // rfind from position 0 matches at the very start or not at all, which makes it a prefix test.
  // The comma after t=2 keeps a value such as t=20 from passing.
  EXPECT_EQ(hashes[0].rfind("$argon2id$v=19$m=65536,t=2,", 0), 0u) << hashes[0];
  EXPECT_EQ(hashes[0].find("plain text secret"), std::string::npos);
  auto digests = column(file, "SELECT digest FROM tokens");
  // The helper signs up and then signs in once, so a single row also shows that signing up issues
  // no token.
  ASSERT_EQ(digests.size(), 1u);
  EXPECT_NE(digests[0], signed_in.token);
  // The stored text has 64 characters where a token has 43.
  EXPECT_EQ(digests[0].size(), 64u);
}

TEST(AccountStorage, MinimalPasswordHashingStillChecksThePassword) {
  ServiceProcess service({"--password-hashing", "minimal"});
  sign_up_and_in(service, "quick@vormix.test", "plain text secret");
  auto hashes = column(service.data_dir() / "account-service.sqlite", "SELECT password_hash FROM users");
  ASSERT_EQ(hashes.size(), 1u);
  // The same kind of hash as by default, with its memory cut from 65536 to 8 and its passes from 2
  // to 1.
  EXPECT_EQ(hashes[0].rfind("$argon2id$v=19$m=8,t=1,", 0), 0u) << hashes[0];
  // The cheaper hash must still be compared: a wrong password is refused as usual.
  auto wrong = request_json(service, "POST", "/api/v1/auth/sign_in",
                            {{"user", {{"email", "quick@vormix.test"}, {"password", "not the secret"}}}});
  EXPECT_EQ(wrong.status, 401) << wrong.body;
}

TEST(AccountStorage, UsersAndTokensOutliveARestart) {
  std::string token;
  // Declared outside the block, so the folder outlives the first service and is removed after the
  // second has stopped.
  account_service_test::TempDir data;
  {
    // The fixture passes a --data of its own before this one, so the test counts on the later one
    // taking effect. The block's end stops this service before the next one opens the same folder.
    ServiceProcess service({"--data", data.path().string()});
    token = sign_up_and_in(service, "stay@vormix.test", "persistent").token;
  }
  ServiceProcess service({"--data", data.path().string()});
  auto answer = request_json(service, "POST", "/api/v1/auth/sign_in", {{"user", {{"access_token", token}}}});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json()["email"], "stay@vormix.test");
}

}  // namespace
