// The page permissions and the router that applies them.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/bridge/router.h"
#include "src/page_access/permissions.h"

using nlohmann::json;
using platform::bridge::Call;
using platform::bridge::CallArgs;
using platform::bridge::Reply;
using platform::bridge::Responder;
using platform::bridge::Router;
using platform::bridge::Scope;

namespace {

// The set folds repeated service and command pairs into one, so 120 grants less 115 distinct pairs
// leaves five repeats. The window list is compared as a vector, which makes its order part of the
// expectation. command_count() has to agree with the distinct number, not with the number of
// grants.
TEST(PagePermissions, GrantsEveryCommandOnceOrTwice) {
  const auto& grants = vormix::page_grants();
  std::set<std::pair<std::string, std::string>> distinct;
  for (const auto& g : grants) {
    distinct.insert({g.service, g.command});
    EXPECT_EQ(g.windows, (std::vector<std::string>{"main", "oauth-window", "palette"}));
    EXPECT_EQ(g.origin, platform::bridge::OriginClass::kLocalContent);
  }
  EXPECT_EQ(distinct.size(), 115u);
  EXPECT_EQ(grants.size(), 120u);  // five commands are granted twice
  EXPECT_EQ(vormix::page_permissions().command_count(), 115u);
}

// Each row is one question to the permission table: this command, asked from a window with this
// label, by local or remote content. Rows that differ in a single field show which field decides:
// "show" from oauth-window is admitted for local content and refused for remote.
TEST(PagePermissions, TableOfDecisions) {
  struct Case {
    const char* service;
    const char* command;
    const char* label;
    bool local;
    bool admitted;
  };
  const Case cases[] = {
      {"window", "show", "main", true, true},
      {"window", "show", "palette", true, true},
      {"window", "show", "oauth-window", true, true},
      {"window", "show", "settings", true, false},       // a label outside the three
      {"window", "show", "Main", true, false},           // labels compare exactly
      {"window", "show", "main ", true, false},
      {"window", "show", "", true, false},
      {"window", "show", "oauth-window", false, false},  // the account service's site in oauth-window
      {"event", "emit", "oauth-window", false, false},
      {"event", "listen", "palette", true, true},
      {"sql", "load", "main", true, true},
      {"sql", "close", "main", true, false},             // offered by bindings, not granted
      {"clipboard", "read_text", "main", true, false},
      {"shell", "kill", "main", true, false},
      {"shell", "write", "main", true, false},
      {"process", "exit", "main", true, false},
      {"window", "set_fullscreen", "main", true, false},
      {"window", "set_position", "main", true, true},
      {"webview", "create_window", "palette", true, true},
      {"Window", "show", "main", true, false},           // names compare exactly
      {"window", "Show", "main", true, false},
      {"", "log_frontend", "main", true, false},
      {"nope", "show", "main", true, false},
  };
  auto table = vormix::page_permissions();
  for (const Case& c : cases) {
    // Only the admission is compared here; the scope that comes with a decision has its own test
    // below.
    EXPECT_EQ(table.check(c.service, c.command, c.label, c.local).admitted, c.admitted)
        << c.service << "." << c.command << " in " << c.label << (c.local ? " (local)" : " (remote)");
  }
}

TEST(PagePermissions, ScopesReachTheService) {
  auto table = vormix::page_permissions();
  auto http = table.check("http", "fetch", "main", true);
  ASSERT_TRUE(http.admitted);
  // The size is asserted before indexing, since reading past the end of the allow list would be
  // undefined rather than a clean failure.
  ASSERT_EQ(http.scope.allow.size(), 2u);
  // The extra parentheses keep the preprocessor from splitting the braces at their commas into
  // further macro arguments.
  EXPECT_EQ(http.scope.allow[0], (json{{"url", "http://localhost:3000/*"}}));
  EXPECT_EQ(http.scope.allow[1], (json{{"url", "https://**"}}));
  EXPECT_TRUE(http.scope.deny.empty());
  // The JSON form keeps an empty deny list as an empty array instead of leaving the key out.
  EXPECT_EQ(platform::bridge::scope_to_json(http.scope),
            (json{{"allow", {{{"url", "http://localhost:3000/*"}}, {{"url", "https://**"}}}}, {"deny", json::array()}}));

  auto spawn = table.check("shell", "spawn", "palette", true);
  ASSERT_EQ(spawn.scope.allow.size(), 1u);
  EXPECT_EQ(spawn.scope.allow[0], (json{{"name", "spawn-mdfind"}, {"cmd", "mdfind"}, {"args", true}}));
  auto run = table.check("shell", "execute", "palette", true);
  ASSERT_EQ(run.scope.allow.size(), 1u);
  EXPECT_EQ(run.scope.allow[0]["name"], "run-mdfind");
  EXPECT_TRUE(table.check("shell", "open", "main", true).scope.empty());
  // Granted twice: the scopes of both grants together.
  auto menu = table.check("menu", "new", "main", true);
  // The combined list has a single entry, so only one of the two grants contributes a scope object
  // and the other adds nothing.
  ASSERT_EQ(menu.scope.allow.size(), 1u);
  EXPECT_EQ(menu.scope.allow[0], (json{{"item", "New"}}));
}

// What one routed call left behind. The reply is optional so that no answer can be told from a
// refusal, and the counter shows whether the service itself ran, which a reply alone would not
// prove.
struct Routed {
  std::optional<Reply> reply;
  int service_calls = 0;
  std::optional<Scope> scope;
};

TEST(Router, RefusedCallsNeverReachTheService) {
  Router router(vormix::page_permissions());
  Routed r;
  router.register_service("window", [&](const Call&, const Scope& scope, const Responder& respond) {
    ++r.service_calls;
    r.scope = scope;
    respond.resolve(true);
  });
  // Clears the previous reply first, so an old answer can't pass for a new one. The dereference at
  // the end relies on the router answering before route() returns; a service that replied later
  // would leave the optional empty.
  auto route = [&](const char* service, const char* command, const char* label, bool local) {
    r.reply.reset();
    Call call{service, command, CallArgs::json(nullptr), {7, label, local}};
    router.route(call, Responder([&](Reply reply) { r.reply = std::move(reply); }));
    return *r.reply;
  };

  Reply refused = route("window", "set_fullscreen", "main", true);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Command window.set_fullscreen is not allowed");
  // The same command from a permitted label is refused when the content is remote, and in the next
  // line a local call is refused for its label. Neither may raise the call counter.
  EXPECT_FALSE(route("window", "show", "oauth-window", false).ok);
  EXPECT_FALSE(route("window", "show", "elsewhere", true).ok);
  EXPECT_EQ(r.service_calls, 0);

  EXPECT_TRUE(route("window", "show", "palette", true).ok);
  EXPECT_EQ(r.service_calls, 1);

  // Granted, but no such service registered yet.
  Reply missing = route("sql", "load", "main", true);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("not found"), std::string::npos);
}

// An empty service name marks a host command, which is looked up among the registered commands.
// The permission table refuses "log_frontend" under the empty service, yet the call succeeds here,
// so host commands are not subject to the page grants.
TEST(Router, HostCommandsGoToTheirHandlerOrAreNotFound) {
  Router router(vormix::page_permissions());
  std::vector<std::string> seen;
  router.register_command("log_frontend", [&](const Call& call, const Responder& respond) {
    seen.push_back(call.command);
    respond.resolve(nullptr);
  });
  std::optional<Reply> reply;
  auto responder = [&] { return Responder([&](Reply r) { reply = std::move(r); }); };
  router.route(Call{"", "log_frontend", {}, {1, "main", true}}, responder());
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  // The trailing space makes this another name, and the error repeats it unchanged, hence the two
  // spaces before "not found". The first reply is still stored at this point with ok set, so a
  // router that stayed silent would fail the next check.
  router.route(Call{"", "log_frontend ", {}, {1, "main", true}}, responder());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->value, "Command log_frontend  not found");
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
