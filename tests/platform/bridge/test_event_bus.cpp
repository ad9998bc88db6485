// The event bus: delivery to the pages that registered receivers, targets,
// window handles, and the bus's bridge commands.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge/event_bus.h"
#include "tests/support/reply_capture.h"

using nlohmann::json;
using platform::bridge::Call;
using platform::bridge::CallArgs;
using platform::bridge::EventBus;
using platform::bridge::Reply;
using platform::bridge::Responder;

namespace {

// A bus with recorded pages: what it sends to a web view is parsed and kept under that view's
// number, and `call` plays a page issuing a bus command and returns the captured reply. The bus's
// callback holds `this`, so a Pages object must stay where it was built.
struct Pages {
  std::map<std::uint64_t, std::vector<json>> received;  // web view -> deliveries
  EventBus bus{[this](std::uint64_t view, const std::string& text) { received[view].push_back(json::parse(text)); }};

  Reply call(std::uint64_t view, const std::string& label, const std::string& command, json args) {
    test_support::ReplyCapture capture;
    bus.handle(Call{"event", command, CallArgs::json(std::move(args)), {view, label, true}}, {}, capture.responder());
    return capture.reply();
  }
};

TEST(EventBus, EmitReachesEveryRegisteredPageAndNoOther) {
  Pages p;
  // main (view 1) listens through its palette handle, palette (view 2) through its own.
  auto id_main = p.call(1, "main", "listen", {{"event", "vormix://sync-user-state"}, {"target", "palette"}});
  auto id_palette = p.call(2, "palette", "listen", {{"event", "vormix://sync-user-state"}, {"target", nullptr}});
  p.call(3, "oauth-window", "listen", {{"event", "vormix://other"}});
  // The ids in these replies are compared with the deliveries below, so the test stops if either
  // registration failed.
  ASSERT_TRUE(id_main.ok && id_palette.ok);

  EXPECT_TRUE(p.call(1, "main", "emit", {{"event", "vormix://sync-user-state"}, {"payload", {{"id", 7}}}}).ok);
  // The size checks are ASSERTs because the lines after them index element 0, which must exist.
  ASSERT_EQ(p.received[1].size(), 1u);  // the sender's own receiver gets it too
  ASSERT_EQ(p.received[2].size(), 1u);
  EXPECT_TRUE(p.received[3].empty());
  EXPECT_EQ(p.received[2][0]["event"], "vormix://sync-user-state");
  EXPECT_EQ(p.received[2][0]["payload"], (json{{"id", 7}}));
  // A delivery lists only the receiving page's own ids, so main's id is absent here.
  EXPECT_EQ(p.received[2][0]["ids"], json::array({id_palette.value}));
}

TEST(EventBus, EmitToAWindowAndToAHandle) {
  Pages p;
  auto own = p.call(2, "palette", "listen", {{"event", "e"}});                       // palette's own page
  auto handle = p.call(1, "main", "listen", {{"event", "e"}, {"target", "palette"}}); // main's palette handle
  p.call(1, "main", "listen", {{"event", "e"}});                                    // main's own page

  // Main has two receivers for "e", but only the one with target "palette" may fire: its page gets
  // one delivery, with that single id.
  p.bus.emit_to("palette", "e", 1);
  ASSERT_EQ(p.received[2].size(), 1u);
  EXPECT_EQ(p.received[2][0]["ids"], json::array({own.value}));
  ASSERT_EQ(p.received[1].size(), 1u);
  EXPECT_EQ(p.received[1][0]["ids"], json::array({handle.value}));

  // A window's own report goes to the one handle concerned, in the one page.
  p.received.clear();
  // Views 2 and 3 both hold a handle on "main" for this event, so only the view number given to
  // emit_to_handle tells them apart.
  auto created = p.call(2, "palette", "listen", {{"event", "window:created-error"}, {"target", "main"}});
  p.call(3, "oauth-window", "listen", {{"event", "window:created-error"}, {"target", "main"}});
  p.bus.emit_to_handle(2, "main", "window:created-error", "a window labelled main exists");
  ASSERT_EQ(p.received[2].size(), 1u);
  EXPECT_EQ(p.received[2][0]["ids"], json::array({created.value}));
  EXPECT_TRUE(p.received[3].empty());
}

TEST(EventBus, ReceiversEndWithTheirPage) {
  Pages p;
  auto id = p.call(1, "main", "listen", {{"event", "e"}});
  p.call(2, "palette", "listen", {{"event", "e"}});
  // Two ways to end a receiver are covered: view 1 removes its own by id, and `forget` drops what
  // view 2 registered.
  EXPECT_TRUE(p.call(1, "main", "unlisten", {{"event", "e"}, {"id", id.value}}).ok);
  p.bus.forget(2);
  EXPECT_EQ(p.bus.receiver_count(), 0u);
  p.bus.emit("e", nullptr);
  // The map is checked whole, since indexing it with a view number would itself add an entry.
  EXPECT_TRUE(p.received.empty());

  // A page cannot remove another page's receiver.
  auto other = p.call(2, "palette", "listen", {{"event", "e"}});
  // The reply is left unchecked; what counts is that view 2's receiver is still there when view 1
  // names its id.
  p.call(1, "main", "unlisten", {{"event", "e"}, {"id", other.value}});
  EXPECT_EQ(p.bus.receiver_count(), 1u);
}

TEST(EventBus, BadCallsAreRefused) {
  Pages p;
  struct Case {
    const char* command;
    json args;
  };
  // The emit rows cover an event name that is missing, not a string, empty, spaced, 257 characters
  // long or holding angle brackets. Later rows cover missing or numeric targets, null arguments,
  // bad ids and an unknown command.
  const Case cases[] = {
      {"emit", json::object()},
      {"emit", {{"event", 5}}},
      {"emit", {{"event", ""}}},
      {"emit", {{"event", "has space"}}},
      {"emit", {{"event", std::string(257, 'a')}}},
      {"emit", {{"event", "<script>"}}},
      {"emit_to", {{"event", "e"}}},
      {"emit_to", {{"event", "e"}, {"target", 3}}},
      {"listen", {{"event", "e"}, {"target", 3}}},
      {"listen", nullptr},
      {"unlisten", {{"id", "1"}}},
      {"unlisten", {{"id", -1}}},
      {"emit_all", {{"event", "e"}}},
  };
  for (const Case& c : cases) {
    // The command and arguments are printed on failure because the rows share this one line.
    EXPECT_FALSE(p.call(1, "main", c.command, c.args).ok) << c.command << " " << c.args.dump();
  }
  // `call` wraps its arguments as JSON, so a raw body has to be handed to the bus directly.
  test_support::ReplyCapture raw;
  p.bus.handle(Call{"event", "emit", CallArgs::raw("x"), {1, "main", true}}, {}, raw.responder());
  EXPECT_FALSE(raw.reply().ok);
  // A refusal must also leave no trace: no receiver half registered and nothing delivered.
  EXPECT_EQ(p.bus.receiver_count(), 0u);
  EXPECT_TRUE(p.received.empty());
}

}  // namespace
