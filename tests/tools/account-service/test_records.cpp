// The user bundle and the record requests: create, update and delete in both
// address forms, and the refresh of a credential.
#include "tests/tools/account-service/service_process.h"
#include "tools/account-service/demo_catalogue.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using account_service_test::bearer;
using account_service_test::bundle_of;
using account_service_test::request;
using account_service_test::request_json;
using account_service_test::ServiceProcess;
using account_service_test::sign_up_and_in;
using nlohmann::json;

namespace {

// Gives a pointer into the list to the first match, or null, so the list must outlive the pointer.
// The contains check comes first because [] on a const object must not be given a missing key.
const json* find_by(const json& list, const char* key, const json& value) {
  for (const auto& item : list) {
    if (item.contains(key) && item[key] == value) return &item;
  }
  return nullptr;
}

// Searching backwards from position 0 can match only at the start, so rfind works as a starts-with
// test. It also guards substr, which throws when the text is shorter than the prefix. The regex
// must match the whole rest: an "als_" id is 4 + 21 = 25 characters long.
bool is_public_id(const json& value, const std::string& prefix) {
  static const std::regex id_chars("[0-9a-zA-Z_-]{21}");
  if (!value.is_string()) return false;
  auto text = value.get<std::string>();
  return text.rfind(prefix, 0) == 0 && std::regex_match(text.substr(prefix.size()), id_chars);
}

// Checks the shape of a new user's bundle first, then walks the arrays as a set of linked tables,
// where each id that a record refers to must belong to a record of the same bundle.
TEST(AccountBundle, HoldsTheEightArraysAndTheDemoApps) {
  ServiceProcess service;
  auto signed_in = sign_up_and_in(service, "bundle@vormix.test");
  auto bundle = bundle_of(service, signed_in.token);
  for (const char* key : {"apps", "aliases", "shortcuts", "actions", "parameters", "authentication_methods",
                          "action_response_parsers", "authentication_credentials"}) {
    SCOPED_TRACE(key);
    // The bundle is not const, so [] with a missing key would quietly add a null; contains has to
    // be asked first. The assert ends the test here because the loops below rely on these arrays.
    ASSERT_TRUE(bundle.contains(key) && bundle[key].is_array());
    EXPECT_FALSE(bundle[key].empty());
  }

  // The pointer leads into the bundle and is used again further down, so the bundle must not be
  // changed in between.
  const json* mock = find_by(bundle["apps"], "directive", "vormix_mock");
  ASSERT_NE(mock, nullptr);
  EXPECT_TRUE((*mock)["actions"].is_array());
  EXPECT_EQ((*mock)["authentication_method"]["kind"], "token");
  EXPECT_EQ((*mock)["image_url"], service.origin() + "/mock/icon.svg");

  // What the pages need to store every record: references that resolve,
  // the columns without a default given, and the kinds the palette knows.
  std::set<int64_t> app_ids, action_ids;
  // The order of these loops matters: app ids are complete before the actions are checked against
  // them, and action ids are complete before the parameters and parsers are.
  for (const auto& app : bundle["apps"]) app_ids.insert(app["id"].get<int64_t>());
  std::set<std::string> formats, param_kinds, datatypes, method_kinds;
  for (const auto& action : bundle["actions"]) {
    action_ids.insert(action["id"].get<int64_t>());
    EXPECT_TRUE(app_ids.count(action["app_id"].get<int64_t>()));
    EXPECT_TRUE(action["position"].is_number_integer());
    // The address must be absolute and start with the origin of the service under test, followed
    // by "/mock/".
    EXPECT_EQ(action["base_url"].get<std::string>().rfind(service.origin() + "/mock/", 0), 0u);
    formats.insert(action["format"].get<std::string>());
  }
  for (const auto& parameter : bundle["parameters"]) {
    EXPECT_TRUE(action_ids.count(parameter["action_id"].get<int64_t>()));
    for (const char* column : {"key", "flag", "label"}) EXPECT_TRUE(parameter[column].is_string());
    param_kinds.insert(parameter["kind"].get<std::string>());
    datatypes.insert(parameter["datatype"].get<std::string>());
  }
  for (const auto& method : bundle["authentication_methods"]) {
    EXPECT_TRUE(app_ids.count(method["app_id"].get<int64_t>()));
    EXPECT_TRUE(method["custom_oauth_headers"].is_object());
    method_kinds.insert(method["kind"].get<std::string>());
  }
  for (const auto& parser : bundle["action_response_parsers"]) {
    EXPECT_TRUE(action_ids.count(parser["action_id"].get<int64_t>()));
    EXPECT_TRUE(parser["title_expression"].is_string());
  }
  // Sets drop duplicates, so each comparison means that every listed value occurs at least once
  // and no other does. A demo action with a new format, for example, needs its format added here.
  EXPECT_EQ(formats, (std::set<std::string>{"json", "statistics", "suggestions", "auto"}));
  EXPECT_EQ(param_kinds, (std::set<std::string>{"query", "payload"}));
  EXPECT_EQ(datatypes, (std::set<std::string>{"string", "text"}));
  EXPECT_EQ(method_kinds, (std::set<std::string>{"token", "scoped_token", "oauth", "unrestricted"}));

  // The developer page's sample line "vormix_mock get --status 200" resolves.
  const json* get = nullptr;
  for (const auto& action : bundle["actions"]) {
    // Both parts are compared, since the vector alone does not say which app the action belongs
    // to.
    if (action["app_id"] == (*mock)["id"] && action["vector"] == "get") get = &action;
  }
  ASSERT_NE(get, nullptr);
  // This searches the parameters nested in the action itself, not the bundle's top-level array
  // that was checked above.
  EXPECT_NE(find_by((*get)["parameters"], "flag", "status"), nullptr);
}

// Both users exist before either bundle is read, so a record handed to the wrong one would show up
// in the checks of user_id.
TEST(AccountBundle, NewUsersStartWithTheirOwnAliasesShortcutsAndCredentials) {
  ServiceProcess service;
  auto ada = sign_up_and_in(service, "ada@vormix.test");
  auto bob = sign_up_and_in(service, "bob@vormix.test");
  auto bundle = bundle_of(service, ada.token);
  const auto ada_id = ada.user["id"];

  // The exact counts are part of the check: a change to what a new account is given has to be
  // repeated in these numbers.
  ASSERT_EQ(bundle["aliases"].size(), 3u);
  for (const auto& alias : bundle["aliases"]) {
    EXPECT_TRUE(is_public_id(alias["public_id"], "als_")) << alias;
    EXPECT_EQ(alias["user_id"], ada_id);
    EXPECT_EQ(alias["command"].get<std::string>().rfind("vormix_mock ", 0), 0u);
  }
  ASSERT_EQ(bundle["shortcuts"].size(), 3u);
  for (const auto& shortcut : bundle["shortcuts"]) {
    EXPECT_TRUE(is_public_id(shortcut["public_id"], "sht_")) << shortcut;
    EXPECT_EQ(shortcut["user_id"], ada_id);
    EXPECT_EQ(shortcut["keys"].get<std::string>().rfind("CommandOrControl+", 0), 0u);
    EXPECT_TRUE(shortcut["target"].is_string());
  }
  EXPECT_NE(find_by(bundle["shortcuts"], "kind", "open_palette"), nullptr);
  ASSERT_EQ(bundle["authentication_credentials"].size(), 4u);
  for (const auto& credential : bundle["authentication_credentials"]) {
    EXPECT_EQ(credential["user_id"], ada_id);
  }

  // Nothing of one user shows in the other's bundle.
  auto bobs = bundle_of(service, bob.token);
  // Only the arrays whose records carry an owner are compared; here each record must name bob.
  for (const char* key : {"aliases", "shortcuts", "authentication_credentials"}) {
    for (const auto& record : bobs[key]) EXPECT_EQ(record["user_id"], bob.user["id"]) << key;
  }
}

// Builds a record that is valid apart from user_id, which is deliberately not the sender's, so
// that tests can see it overruled. An empty public_id leaves the key out altogether, which makes
// the service choose one.
json shortcut(const std::string& public_id, const std::string& title) {
  json out = {{"title", title}, {"kind", "open_link"}, {"keys", "CommandOrControl+Shift+L"},
              {"target", "https://vormix.test/"}, {"platform", "linux"}, {"user_id", 999}};
  if (!public_id.empty()) out["public_id"] = public_id;
  return out;
}

TEST(AccountRecords, CreateAnswersTheStoredRecord) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "create@vormix.test");
  auto answer = request_json(service, "POST", "/api/v1/shortcuts/",
                             shortcut("sht_aaaaaaaaaaaaaaaaaaaaa", "Docs"), user.token);
  ASSERT_EQ(answer.status, 201) << answer.body;
  auto stored = answer.json();
  // Only a lower bound is checked, so the test does not depend on how many ids were handed out
  // before.
  EXPECT_GE(stored["id"].get<int64_t>(), 10001);
  EXPECT_EQ(stored["public_id"], "sht_aaaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ(stored["title"], "Docs");
  EXPECT_EQ(stored["user_id"], user.user["id"]);  // the owner, not what was sent
  EXPECT_TRUE(stored["updated_at"].is_string());

  // Without a public id, the service makes one; without the trailing slash it is the same collection.
  auto second = request_json(service, "POST", "/api/v1/aliases",
                             {{"handle", "h"}, {"command", "vormix_mock ping"}}, user.token);
  ASSERT_EQ(second.status, 201) << second.body;
  EXPECT_TRUE(is_public_id(second.json()["public_id"], "als_"));

  // Reading the bundle again shows that both records were stored and not merely echoed in the
  // answers.
  auto bundle = bundle_of(service, user.token);
  EXPECT_NE(find_by(bundle["shortcuts"], "public_id", "sht_aaaaaaaaaaaaaaaaaaaaa"), nullptr);
  EXPECT_NE(find_by(bundle["aliases"], "handle", "h"), nullptr);
}

TEST(AccountRecords, CreateRefusesBadRecords) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "refuse@vormix.test");
  // This record must exist first, or the "public id taken" row would succeed. It also shows that a
  // public id sent by the client need not have the 21-character form the service makes itself.
  ASSERT_EQ(request_json(service, "POST", "/api/v1/shortcuts/", shortcut("sht_taken", "A"), user.token).status, 201);
  json untitled = shortcut("", "");
  // With the key erased, the row tests a title that is absent, not one that is empty; both count
  // as blank.
  untitled.erase("title");
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    int status;
    std::vector<std::string> messages;
  };
  // The status tells the kinds of refusal apart: 422 for a readable record with bad fields, 400
  // for a body that is not a JSON object, 404 for an unknown collection. The blank alias sends one
  // empty text and one null, and gets a message for each.
  const std::vector<Case> cases = {
      {"public id taken", "/api/v1/shortcuts/", shortcut("sht_taken", "B").dump(), 422,
       {"Public id has already been taken"}},
      {"no title", "/api/v1/shortcuts/", untitled.dump(), 422, {"Title can't be blank"}},
      {"title not text", "/api/v1/shortcuts/", R"({"title":5,"kind":"open_link","keys":"A","target":""})", 422,
       {"Title must be a text"}},
      {"blank alias", "/api/v1/aliases/", R"({"handle":"","command":null})", 422,
       {"Handle can't be blank", "Command can't be blank"}},
      {"unknown collection", "/api/v1/users/", R"({})", 404, {"Unknown collection"}},
      {"not JSON", "/api/v1/shortcuts/", "title=x", 400, {"The request body must be a JSON object"}},
      {"JSON but not an object", "/api/v1/shortcuts/", "[1,2]", 400, {"The request body must be a JSON object"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bodies go out as raw text, because some rows are not JSON at all.
    auto answer = request(service, "POST", c.path, c.body, bearer(user.token));
    EXPECT_EQ(answer.status, c.status);
    // The whole list is compared, so a missing, extra or reordered message fails too.
    EXPECT_EQ(answer.json()["errors"]["full_messages"], json(c.messages)) << answer.body;
  }
}

// The pages address a record by its id, or by -1 and its public id.
struct AddressCase {
  const char* name;
  // Turns a created record into the last part of its path, with the query where the form has one.
  std::function<std::string(const json&)> address;
};

// For a record with id 10005 and public id "sht_x" the forms give "10005", "-1?public_id=sht_x"
// and "10005?public_id=sht_x". Update and delete both run through this list, so a form added here
// is tested for both.
std::vector<AddressCase> address_forms() {
  return {
      {"by id", [](const json& r) { return std::to_string(r["id"].get<int64_t>()); }},
      {"by -1 and public id", [](const json& r) { return "-1?public_id=" + r["public_id"].get<std::string>(); }},
      {"by id and public id",
       [](const json& r) {
         return std::to_string(r["id"].get<int64_t>()) + "?public_id=" + r["public_id"].get<std::string>();
       }},
  };
}

TEST(AccountRecords, UpdateMergesTheChangeInBothAddressForms) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "update@vormix.test");
  for (const auto& form : address_forms()) {
    SCOPED_TRACE(form.name);
    // Each form gets a record of its own, so one turn cannot pass on what an earlier turn changed.
    auto created = request_json(service, "POST", "/api/v1/shortcuts/", shortcut("", "Before"), user.token).json();
    // The id and user_id sent here must be ignored: the checks below expect the values from
    // creation and the real owner.
    auto answer = request_json(service, "PUT", "/api/v1/shortcuts/" + form.address(created),
                               {{"title", "After"}, {"platform", "linux"}, {"id", 1}, {"user_id", 2}},
                               user.token);
    ASSERT_EQ(answer.status, 200) << answer.body;
    auto updated = answer.json();
    EXPECT_EQ(updated["title"], "After");
    EXPECT_EQ(updated["id"], created["id"]);
    EXPECT_EQ(updated["public_id"], created["public_id"]);
    EXPECT_EQ(updated["user_id"], user.user["id"]);
    // The keys were not in the request, so finding them unchanged shows that the change is merged
    // into the record and does not replace it.
    EXPECT_EQ(updated["keys"], created["keys"]);
    auto bundle = bundle_of(service, user.token);
    // The result is dereferenced without a null check, so this line counts on the record still
    // being in the bundle.
    EXPECT_EQ((*find_by(bundle["shortcuts"], "public_id", created["public_id"]))["title"], "After");
  }
}

TEST(AccountRecords, DeleteRemovesTheRecordInBothAddressForms) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "delete@vormix.test");
  for (const auto& form : address_forms()) {
    SCOPED_TRACE(form.name);
    auto created = request_json(service, "POST", "/api/v1/shortcuts/", shortcut("", "Doomed"), user.token).json();
    auto answer = request(service, "DELETE", "/api/v1/shortcuts/" + form.address(created), "", bearer(user.token));
    EXPECT_EQ(answer.status, 204);
    // The bundle is a temporary that lives to the end of this statement, which is long enough for
    // the comparison with null.
    EXPECT_EQ(find_by(bundle_of(service, user.token)["shortcuts"], "public_id", created["public_id"]), nullptr);
    // The same address again must now find nothing; a second delete is not reported as a success.
    EXPECT_EQ(request(service, "DELETE", "/api/v1/shortcuts/" + form.address(created), "", bearer(user.token)).status,
              404);
  }
}

TEST(AccountRecords, OthersRecordsAndMissingOnesAreNotFound) {
  ServiceProcess service;
  auto owner = sign_up_and_in(service, "owner@vormix.test");
  auto other = sign_up_and_in(service, "other@vormix.test");
  auto created = request_json(service, "POST", "/api/v1/shortcuts/", shortcut("", "Mine"), owner.token).json();
  const std::string id = std::to_string(created["id"].get<int64_t>());
  const std::string by_public = "-1?public_id=" + created["public_id"].get<std::string>();
  // The first four rows use another user's token and expect the same 404 as a record that does not
  // exist. The others address nothing of the owner's: -1 without a public id, an unused id, an id
  // from another collection, and an unknown public id.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"PUT", "/api/v1/shortcuts/" + id, other.token},
      {"PUT", "/api/v1/shortcuts/" + by_public, other.token},
      {"DELETE", "/api/v1/shortcuts/" + id, other.token},
      {"DELETE", "/api/v1/shortcuts/" + by_public, other.token},
      {"PUT", "/api/v1/shortcuts/-1", owner.token},
      {"PUT", "/api/v1/shortcuts/999999", owner.token},
      {"PUT", "/api/v1/aliases/" + id, owner.token},  // the id is a shortcut's
      {"DELETE", "/api/v1/shortcuts/-1?public_id=sht_nothing", owner.token},
  };
  for (const auto& [method, path, token] : cases) {
    SCOPED_TRACE(method + " " + path);
    EXPECT_EQ(request(service, method, path, R"({"title":"Theirs"})", bearer(token)).status, 404);
  }
  // The record is still there under its old title, so none of the refused changes or deletions
  // took effect.
  EXPECT_EQ((*find_by(bundle_of(service, owner.token)["shortcuts"], "id", created["id"]))["title"], "Mine");
}

TEST(AccountCredentials, RefreshAnswersAFreshCredential) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "refresh@vormix.test");
  auto other = sign_up_and_in(service, "stranger@vormix.test");
  // auto makes a copy of the array, so the pointer taken below stays valid after the temporary
  // bundle is gone.
  auto credentials = bundle_of(service, user.token)["authentication_credentials"];
  const json* oauth = nullptr;
  for (const auto& c : credentials) {
    // The credential is picked by its method's id, because the position in the array is not fixed
    // by this test.
    if (c["authentication_method_id"] == account_service::kMockOauthMethodId) oauth = &c;
  }
  ASSERT_NE(oauth, nullptr);
  const std::string path = "/api/v1/authentication_credentials/" + std::to_string((*oauth)["id"].get<int64_t>());

  // Another user's attempt comes before the owner's and is answered as if the credential did not
  // exist.
  EXPECT_EQ(request_json(service, "PUT", path, {{"refresh", true}}, other.token).status, 404);

  auto answer = request_json(service, "PUT", path, {{"refresh", true}}, user.token);
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto fresh = answer.json();
  EXPECT_EQ(fresh["id"], (*oauth)["id"]);
  EXPECT_EQ(fresh["authentication_method_id"], (*oauth)["authentication_method_id"]);
  // A refresh replaces the access token and its expiry, while the id, the method and the refresh
  // token stay as they were.
  EXPECT_EQ(fresh["refresh_token"], (*oauth)["refresh_token"]);
  EXPECT_NE(fresh["access_token"], (*oauth)["access_token"]);
  // Timestamps in one form, so text order is time order.
  EXPECT_GT(fresh["expires_at"].get<std::string>(), (*oauth)["expires_at"].get<std::string>());
  // The new token must also be what a later bundle holds, so the refresh is stored and not just
  // returned.
  EXPECT_EQ((*find_by(bundle_of(service, user.token)["authentication_credentials"], "id", fresh["id"]))["access_token"],
            fresh["access_token"]);

  // Anything but a true "refresh" is an ordinary change, which cannot touch the token.
  auto changed = request_json(service, "PUT", path, {{"refresh", "yes"}, {"scoped_token", "s"}}, user.token);
  ASSERT_EQ(changed.status, 200) << changed.body;
  // The comparison is with the token from the refresh above, not the first one, so a second
  // refresh set off by "yes" would be noticed.
  EXPECT_EQ(changed.json()["access_token"], fresh["access_token"]);
  EXPECT_EQ(changed.json()["scoped_token"], "s");
}

TEST(AccountCredentials, OddStoredCredentialsDoNotUpsetTheDemoEndpoints) {
  ServiceProcess service;
  auto user = sign_up_and_in(service, "odd@vormix.test");
  // The method id is sent as the text "3" instead of a number, and the record is still accepted.
  // Presenting its access token to the demo endpoint must then give a plain 401 and not a server
  // error.
  auto created = request_json(service, "POST", "/api/v1/authentication_credentials/",
                              {{"authentication_method_id", "3"}, {"access_token", "odd"}}, user.token);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(request(service, "GET", "/mock/oauth/whoami", "", bearer("odd")).status, 401);
}

}  // namespace
