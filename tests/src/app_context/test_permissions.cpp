// The page permissions and the router that applies them.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/bridge/router.h"
#include "platform/data/http_bridge/url_scope.h"
#include "platform/data/shell_bridge/shell_scope.h"
#include "src/app_context/permissions.h"
#include "tests/support/reply_capture.h"

using nlohmann::json;
using platform::bridge::Call;
using platform::bridge::CallArgs;
using platform::bridge::Reply;
using platform::bridge::Responder;
using platform::bridge::Router;
using platform::bridge::Scope;

namespace {

// The set folds repeated service and command pairs into one, so 121 grants shrink to 116 distinct
// pairs and 121 - 116 leaves 5 repeats. A grant for a new pair moves all three numbers below,
// while a second grant for a pair already present moves just the size of the grant list.
TEST(PagePermissions, GrantsEveryCommandOnceOrTwice) {
  const auto& grants = vormix::page_grants();
  std::set<std::pair<std::string, std::string>> distinct;
  for (const auto& g : grants) {
    distinct.insert({g.service, g.command});
    // Vectors compare element by element, so the order of the three labels counts as well as their
    // presence.
    EXPECT_EQ(g.windows, (std::vector<std::string>{"main", "oauth-window", "palette"}));
    EXPECT_EQ(g.origin, platform::bridge::OriginClass::kLocalContent);
  }
  EXPECT_EQ(distinct.size(), 116u);
  EXPECT_EQ(grants.size(), 121u);  // five commands are granted twice
  EXPECT_EQ(vormix::page_permissions().command_count(), 116u);
}

// Each row is one question to the same table, and the answer is compared by its admitted flag
// alone. Rows differ from an admitted one in a single respect where possible, such as the label
// "Main" against "main", so a failure points at the rule that changed.
TEST(PagePermissions, TableOfDecisions) {
  struct Case {
    const char* service;
    const char* command;
    const char* label;
    // False stands for a page from elsewhere that runs in the window. The label alone does not
    // admit a call: "oauth-window" passes with true here and is refused with false.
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
    // The loop shares one source line between its rows, so the streamed text is what tells which
    // row failed.
    EXPECT_EQ(table.check(c.service, c.command, c.label, c.local).admitted, c.admitted)
        << c.service << "." << c.command << " in " << c.label << (c.local ? " (local)" : " (remote)");
  }
}

// Made once with the grants, as the objects their services read.
TEST(PagePermissions, ScopesReachTheServiceAsTypedEntries) {
  auto table = vormix::page_permissions();
  auto http = table.check("http", "fetch", "main", true);
  ASSERT_TRUE(http.admitted);
  // Both entries must be there before the checks below index allow[1].
  ASSERT_EQ(http.scope.allow.size(), 2u);
  std::vector<std::string> patterns;
  for (const auto& entry : http.scope.allow) {
    // The scope holds its entries by a common base pointer, and the cast gives null for an entry
    // of another type. The assertion then ends the test before text() would be called on null.
    auto pattern = std::dynamic_pointer_cast<const platform::UrlPattern>(entry);
    ASSERT_TRUE(pattern);
    patterns.push_back(pattern->text());
  }
  EXPECT_EQ(patterns, (std::vector<std::string>{"http://localhost:3000/*", "https://**"}));
  EXPECT_TRUE(http.scope.deny.empty());
  // Calls get the entries made with the grants, never new ones.
  EXPECT_EQ(table.check("http", "fetch", "palette", true).scope.allow[1].get(), http.scope.allow[1].get());
  // Comparing raw pointers tests identity, not equal text: the https entry is one object shared by
  // two windows and by two commands, fetch and fetch_send.
  EXPECT_EQ(table.check("http", "fetch_send", "palette", true).scope.allow[1].get(), http.scope.allow[1].get());
  const auto urls = platform::UrlScope::of(http.scope);
  EXPECT_NO_THROW(urls.check("https://api.example.com/v1"));
  EXPECT_NO_THROW(urls.check("http://localhost:3000/auth"));
  // Plain http is granted for localhost:3000 alone and the wide pattern needs https, so this
  // address matches neither entry.
  EXPECT_THROW(urls.check("http://api.example.com/v1"), platform::HttpBridgeError);

  // The two commands have separate entries that differ in name but start the same program, so each
  // pair ties a command to the entry it must be given.
  for (const auto& [command, name] : {std::pair{"spawn", "spawn-mdfind"}, std::pair{"execute", "run-mdfind"}}) {
    auto shell = table.check("shell", command, "palette", true);
    ASSERT_EQ(shell.scope.allow.size(), 1u) << command;
    auto entry = std::dynamic_pointer_cast<const platform::ShellScopeEntry>(shell.scope.allow[0]);
    ASSERT_TRUE(entry) << command;
    EXPECT_EQ(entry->name(), name);
    EXPECT_EQ(entry->cmd(), "mdfind");
    EXPECT_NO_THROW(entry->check_arguments({"-onlyin", "/Applications", "kMDItemKind == 'Application'"}));
    // Entries of the wrong type raise an error instead of being skipped. Skipping them would make
    // a misrouted scope look like one with no patterns.
    EXPECT_THROW(platform::UrlScope::of(shell.scope), platform::HttpBridgeError) << "not URL patterns";
  }
  EXPECT_TRUE(table.check("shell", "open", "main", true).scope.empty());
  // Granted twice: the scopes of both grants together.
  auto menu = table.check("menu", "new", "main", true);
  // The two grants together yield exactly one entry, so index 0 below is the whole merged scope.
  ASSERT_EQ(menu.scope.allow.size(), 1u);
  auto item = std::dynamic_pointer_cast<const vormix::MenuItemEntry>(menu.scope.allow[0]);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->item, "New");
}

// State that the service stub and the test share by reference. The counter is what proves a
// refusal, because a rejected reply alone could also have come from the service.
struct Routed {
  test_support::ReplyCapture reply;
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
  // The lambda returns the reply by value, so a result kept by the caller is not changed by later
  // calls, although they all answer into the same capture. Reading the reply right after route()
  // works because the router and the stub both answer before returning.
  auto route = [&](const char* service, const char* command, const char* label, bool local) {
    Call call{service, command, CallArgs::json(nullptr), {7, label, local}};
    router.route(call, r.reply.responder());
    return r.reply.reply();
  };

  // The window service is registered but this command has no grant, so the refusal comes from the
  // permission test and names the service and the command.
  Reply refused = route("window", "set_fullscreen", "main", true);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Command window.set_fullscreen is not allowed");
  // The next two calls use a granted command. The first fails on its origin and the second on its
  // window label.
  EXPECT_FALSE(route("window", "show", "oauth-window", false).ok);
  EXPECT_FALSE(route("window", "show", "elsewhere", true).ok);
  // Still zero after three refusals: the permission test runs before the service is called, not
  // after it.
  EXPECT_EQ(r.service_calls, 0);

  // The counterpart that makes the zero above meaningful, as it shows that the stub is reachable
  // and counts.
  EXPECT_TRUE(route("window", "show", "palette", true).ok);
  EXPECT_EQ(r.service_calls, 1);

  // Granted, but no such service registered yet.
  Reply missing = route("sql", "load", "main", true);
  // With the permission test passed, a missing service is still answered with a rejection, so the
  // page is not left waiting.
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("not found"), std::string::npos);
}

// Host commands carry an empty service name. The permission table refuses that name, as the row
// for log_frontend in TableOfDecisions shows, yet the call succeeds here, so the router finds
// these commands by their handler and not by a grant.
TEST(Router, HostCommandsGoToTheirHandlerOrAreNotFound) {
  Router router(vormix::page_permissions());
  std::vector<std::string> seen;
  router.register_command("log_frontend", [&](const Call& call, const Responder& respond) {
    seen.push_back(call.command);
    respond.resolve(nullptr);
  });
  test_support::ReplyCapture capture;
  router.route(Call{"", "log_frontend", {}, {1, "main", true}}, capture.responder());
  ASSERT_TRUE(capture.answered());
  EXPECT_TRUE(capture.reply().ok);
  router.route(Call{"", "log_frontend ", {}, {1, "main", true}}, capture.responder());
  EXPECT_FALSE(capture.reply().ok);
  // The two spaces are intended: the name is echoed as received, with its trailing space, and
  // followed by the space of the message.
  EXPECT_EQ(capture.reply().value, "Command log_frontend  not found");
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
