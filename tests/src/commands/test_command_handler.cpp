// The host commands on the router: name matching, the local-content check,
// decoding of each command's arguments, synchronous and asynchronous running.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bridge/message.h"
#include "platform/bridge/router.h"
#include "src/commands/command_handler.h"
#include "src/commands/register_host_commands.h"
#include "tests/support/reply_capture.h"

using nlohmann::json;
using platform::bridge::Call;
using platform::bridge::CallArgs;
using platform::bridge::Reply;
using platform::bridge::Responder;
using platform::bridge::Router;
using vormix::ArgumentValue;
using vormix::CommandBody;
using vormix::CommandInput;
using vormix::decode_arguments;
using vormix::find_host_command;

namespace {

// Tasks wait here until the test runs them, in any order it likes.
struct TaskQueue {
  // Tests run a task with front()() or back()(), which leaves it in the queue, so the size counts
  // tasks queued and not tasks still to run.
  std::deque<std::function<void()>> tasks;
  // The returned function keeps a pointer to this queue, so the queue must stay in place and
  // outlive the handlers that were given it. Pushing is all it does; nothing runs until a test
  // calls the task.
  platform::WorkRunner spawner() {
    return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }
};

// What a call was answered, if it was yet.
using Outcome = test_support::ReplyCapture;

// The defaults describe a call that the origin check lets through, so a test spells out just what
// it varies. The service name is left unset, which sends the call to the host commands.
Call call_of(std::string command, json args, bool local = true, std::string label = "main") {
  Call call;
  call.command = std::move(command);
  call.args = CallArgs::json(std::move(args));
  call.origin = {1, std::move(label), local};
  return call;
}

// Puts `body` on the router under the name of `command`, as the host does.
void add(Router& router, TaskQueue& queue, std::string_view command, CommandBody body) {
  // The name must be that of a host command, because the result of the lookup is dereferenced
  // without a test. The real handler does the origin check, decoding and scheduling, and the body
  // is the one part a test replaces.
  router.register_command(std::string(command), vormix::command_handler(*find_host_command(command), std::move(body),
                                                                        platform::AppHandle(), queue.spawner()));
}

// A router with the eleven commands, whose bodies record what they were given.
struct Fixture {
  // Handlers in the router point at this queue and at the fixture itself, so a fixture must not be
  // copied or moved. Members are destroyed in reverse order, which lets the router go before the
  // queue.
  TaskQueue queue;
  Router router;
  // One entry for each body that ran, in the order of running. For asynchronous commands that can
  // differ from the order in which the calls were routed.
  std::vector<std::pair<std::string, std::vector<ArgumentValue>>> ran;

  Fixture() {
    for (const auto& command : vormix::host_commands()) {
      std::string name(command.name);
      // The name is captured by value because the string in the loop ends with each turn, long
      // before a call reaches the body.
      add(router, queue, name, [this, name](const CommandInput& in) {
        ran.emplace_back(name, in.arguments);
        // The answer is the position in the running order: the first body to run answers 1, the
        // second 2. AsynchronousCallsInFlightAreAnsweredIndependently uses this to tell two equal
        // calls apart.
        if (name == "get_focused_window_pid") return Reply::resolve(ran.size());
        return Reply::resolve(nullptr);
      });
    }
  }
  // For an asynchronous command this returns with the capture still unanswered; the test must run
  // the queued task to get the reply.
  void route(const Call& call, Outcome& out) const { router.route(call, out.responder()); }
};

// A wrong index or a value of another type throws, which GoogleTest reports as a failure of the
// running test.
std::string first_text(const std::vector<ArgumentValue>& v, std::size_t i) { return std::get<std::string>(v.at(i)); }

// Decoding is tested without a router. Decoded values come in the order of the command's own
// table, undeclared keys are ignored, and the first argument in that order that does not fit
// decides the rejection, even if a later one is wrong too.
TEST(DecodeArguments, TableOfCases) {
  struct Case {
    const char* command;
    json args;
    std::optional<std::vector<ArgumentValue>> decoded;  // nullopt: rejected
    // Null in the rows that decode, where it is not read.
    const char* names_key;                               // rejection names this key
  };
  using V = std::vector<ArgumentValue>;
  // An absent or null target_pid becomes -1, while 0 and -7 pass as given. The limits are those of
  // a signed 32-bit integer: 2147483647 passes and 2147483648 is rejected. The largest unsigned
  // 64-bit value matters because cutting it to 32 bits would give -1, the same as an absent
  // argument. Arrays are written with json::array, since the library reads a braced list of pairs
  // that start with a string as an object.
  const std::vector<Case> cases = {
      {"log_frontend", {{"content", "a\"b"}}, V{std::string("a\"b")}, nullptr},
      {"log_frontend", json::object(), std::nullopt, "content"},
      {"log_frontend", nullptr, std::nullopt, "content"},
      {"log_frontend", {{"content", 5}}, std::nullopt, "content"},
      {"log_frontend", {{"content", nullptr}}, std::nullopt, "content"},
      {"log_frontend", {{"content", json::array({"x"})}}, std::nullopt, "content"},
      {"log_frontend", {{"Content", "x"}}, std::nullopt, "content"},
      {"log_frontend", json::array({"x"}), std::nullopt, "content"},
      {"log_frontend", {{"content", "x"}, {"extra", {{"deep", json::array()}}}}, V{std::string("x")}, nullptr},
      {"read_resource", {{"model", "alias"}, {"id", "als_1"}}, V{std::string("alias"), std::string("als_1")}, nullptr},
      {"read_resource", {{"id", 3}}, std::nullopt, "model"},          // the first in table order decides
      {"read_resource", {{"model", "alias"}, {"id", 3}}, std::nullopt, "id"},
      {"macos_app_icon", {{"appPath", "/Applications/A.app"}}, V{std::string("/Applications/A.app")}, nullptr},
      {"macos_app_icon", {{"app_path", "/A.app"}}, std::nullopt, "appPath"},
      {"toggle_window_tile", {{"target", "left_half"}}, V{std::string("left_half"), -1}, nullptr},
      {"toggle_window_tile", {{"target", "left_half"}, {"target_pid", nullptr}}, V{std::string("left_half"), -1}, nullptr},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", 0}}, V{std::string("x"), 0}, nullptr},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", -7}}, V{std::string("x"), -7}, nullptr},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", 2147483647}}, V{std::string("x"), 2147483647}, nullptr},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", -2147483648LL}}, V{std::string("x"), INT32_MIN}, nullptr},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", 2147483648LL}}, std::nullopt, "target_pid"},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", -2147483649LL}}, std::nullopt, "target_pid"},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", 18446744073709551615ULL}}, std::nullopt, "target_pid"},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", 1.5}}, std::nullopt, "target_pid"},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", "12"}}, std::nullopt, "target_pid"},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", true}}, std::nullopt, "target_pid"},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", json::array({1})}}, std::nullopt, "target_pid"},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", {{"a", 1}}}}, std::nullopt, "target_pid"},
      {"toggle_window_tile", {{"target", nullptr}}, std::nullopt, "target"},
      {"toggle_window_tile", {{"target_pid", 5}}, std::nullopt, "target"},
      {"handle_remote_oauth_callback", {{"window", "main"}}, V{}, nullptr},
      {"get_vormix_pid", {{"anything", 1}}, V{}, nullptr},
  };
  for (const Case& c : cases) {
    const auto* command = find_host_command(c.command);
    ASSERT_NE(command, nullptr);
    const auto decoded = decode_arguments(*command, call_of(c.command, c.args));
    if (c.decoded) {
      // A failed result has no value to read, so this must stop the test before value() is called
      // on the next line.
      ASSERT_TRUE(decoded) << c.command << " " << c.args.dump() << ": " << decoded.message();
      EXPECT_EQ(decoded.value(), *c.decoded) << c.command << " " << c.args.dump();
    } else {
      ASSERT_FALSE(decoded) << c.command << " " << c.args.dump();
      // Just the part that names the argument and the command is matched here. The reason after
      // the colon is left to RejectionTextsGiveTheReason.
      EXPECT_NE(decoded.message().find(std::string("invalid argument `") + c.names_key + "` of command `" + c.command +
                                       "`: "),
                std::string::npos)
          << decoded.message();
    }
  }
}

// The same raw payload is given to two commands. One needs an argument and has no object to look
// it up in; the other declares none, so its decoding has nothing to fail on.
TEST(DecodeArguments, RawBytesFailOnlyForCommandsWithArguments) {
  Call raw = call_of("log_frontend", nullptr);
  raw.args = CallArgs::raw("abc");
  const auto decoded = decode_arguments(*find_host_command("log_frontend"), raw);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.message(),
            "invalid argument `content` of command `log_frontend`: expected an object of named arguments holding it, "
            "got raw bytes");
  // The descriptor is passed separately from the call, so the name is changed too, to keep the two
  // in agreement.
  raw.command = "get_vormix_pid";
  EXPECT_TRUE(decode_arguments(*find_host_command("get_vormix_pid"), raw));
}

// The reasons a page reads, in the one form that services give too.
TEST(DecodeArguments, RejectionTextsGiveTheReason) {
  // These texts are compared whole, so a change of wording in the decoder has to be made here as
  // well.
  struct Case {
    const char* command;
    json args;
    const char* text;
  };
  const Case cases[] = {
      {"log_frontend", json::object(), "invalid argument `content` of command `log_frontend`: missing required text"},
      {"log_frontend", {{"content", nullptr}}, "invalid argument `content` of command `log_frontend`: expected a text, got null"},
      {"log_frontend", {{"content", 5}}, "invalid argument `content` of command `log_frontend`: expected a text, got a number"},
      {"log_frontend", json::array({"x"}),
       "invalid argument `content` of command `log_frontend`: expected an object of named arguments holding it, got an "
       "array"},
      {"toggle_window_tile", {{"target", "x"}, {"target_pid", 1.5}},
       "invalid argument `target_pid` of command `toggle_window_tile`: expected an integer from -2147483648 to "
       "2147483647, got a number with a fraction or exponent"},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_arguments(*find_host_command(c.command), call_of(c.command, c.args));
    ASSERT_FALSE(decoded) << c.args.dump();
    EXPECT_EQ(decoded.message(), c.text);
  }
  // Texts for the host's commands have no length bound.
  const std::string long_text(200 * 1024, 'x');
  // The text has 200 * 1024 = 204800 characters and must come back complete, neither rejected nor
  // cut.
  const auto decoded = decode_arguments(*find_host_command("log_frontend"), call_of("log_frontend", {{"content", long_text}}));
  ASSERT_TRUE(decoded) << decoded.message();
  EXPECT_EQ(first_text(decoded.value(), 0), long_text);
}

// Here the real registration is tested instead of the fixture's. A default application handle is
// enough, because no command is run.
TEST(HostCommands, AllElevenAreOnTheRouterAndNothingElse) {
  Router router;
  vormix::register_host_commands(router, platform::AppHandle());
  for (const auto& command : vormix::host_commands()) EXPECT_TRUE(router.has_command(command.name)) << command.name;
  // The number is fixed by hand, so adding or removing a command needs a deliberate change here.
  // The loop above would pass with any list.
  EXPECT_EQ(vormix::host_commands().size(), 11u);
  EXPECT_FALSE(router.has_command("Log_frontend"));
}

TEST(CommandHandler, NamesMatchExactly) {
  Fixture f;
  // The length 13 covers the twelve letters and the zero byte. Without it the string would end at
  // the zero byte and become the valid name.
  const std::string names[] = {"Log_frontend", "log_frontend ", " log_frontend", "log_front", "log_frontendx",
                               "LOG_FRONTEND", "", std::string("log_frontend\0", 13), "log_frontend\n",
                               "unknown"};
  for (const std::string& name : names) {
    Outcome out;
    f.route(call_of(name, {{"content", "x"}}), out);
    ASSERT_TRUE(out.answered()) << name;
    EXPECT_FALSE(out.reply().ok);
    EXPECT_EQ(out.reply().value, platform::bridge::command_not_found_text(name));
  }
  EXPECT_TRUE(f.ran.empty());
  // An empty queue shows that the unknown names were turned away before any scheduling.
  EXPECT_TRUE(f.queue.tasks.empty());
}

// The same arguments are sent to each command although they suit few of them. That does no harm,
// as the origin is checked before decoding and the reply must be the refusal.
TEST(CommandHandler, OtherContentIsRefusedAndNothingRuns) {
  Fixture f;
  for (const auto& command : vormix::host_commands()) {
    Outcome out;
    std::string name(command.name);
    f.route(call_of(name, {{"content", "x"}}, false, "oauth-window"), out);
    // This holds for asynchronous commands too: the origin is checked while routing, so a refused
    // call does not take up a task.
    ASSERT_TRUE(out.answered()) << name << " must be answered at once";
    EXPECT_FALSE(out.reply().ok);
    EXPECT_NE(out.reply().value.get<std::string>().find(name), std::string::npos);
  }
  EXPECT_TRUE(f.ran.empty());
  EXPECT_TRUE(f.queue.tasks.empty());
}

// Unlike the grants for services, which are tied to three window labels, host commands look at the
// origin and not at the label, so even a label unknown to the grants is served.
TEST(CommandHandler, LocalContentIsServedInAnyWindow) {
  Fixture f;
  for (const char* label : {"main", "palette", "oauth-window", "a-window-of-a-page"}) {
    Outcome out;
    // The command declares no arguments, so the key "window" is ignored, and it runs
    // synchronously, so no task has to be run before the answer is read.
    f.route(call_of("handle_remote_oauth_callback", {{"window", "x"}}, true, label), out);
    ASSERT_TRUE(out.answered());
    EXPECT_TRUE(out.reply().ok);
  }
  EXPECT_EQ(f.ran.size(), 4u);
}

TEST(CommandHandler, SynchronousCommandsAnswerBeforeReturning) {
  Fixture f;
  Outcome out;
  f.route(call_of("log_frontend", {{"content", "hi"}}), out);
  // The queue is not touched between the call and this check, so the body must have run inside
  // route().
  ASSERT_TRUE(out.answered());
  EXPECT_TRUE(out.reply().ok);
  EXPECT_EQ(out.reply().value, nullptr);
  ASSERT_EQ(f.ran.size(), 1u);
  EXPECT_EQ(first_text(f.ran[0].second, 0), "hi");
}

// Synchronous and asynchronous commands reject at different times. The first answers while
// routing; the second queues its task whatever the arguments are, and the rejection appears when
// that task decodes them.
TEST(CommandHandler, InvalidArgumentsRejectWithoutRunningTheBody) {
  Fixture f;
  Outcome sync_out;
  f.route(call_of("log_frontend", json::object()), sync_out);
  ASSERT_TRUE(sync_out.answered());
  EXPECT_FALSE(sync_out.reply().ok);

  Outcome async_out;
  f.route(call_of("toggle_window_tile", {{"target", "left_half"}, {"target_pid", 1.5}}), async_out);
  EXPECT_FALSE(async_out.answered()) << "decoding happens in the task";
  ASSERT_EQ(f.queue.tasks.size(), 1u);
  f.queue.tasks.front()();
  ASSERT_TRUE(async_out.answered());
  EXPECT_FALSE(async_out.reply().ok);
  EXPECT_NE(async_out.reply().value.get<std::string>().find("target_pid"), std::string::npos);
  // The recorded list covers both calls, so it shows that neither body was entered.
  EXPECT_TRUE(f.ran.empty());
}

// Two calls of one command wait at the same time, and their tasks are run in reverse order. This
// would fail if the handler kept the pending reply in one place shared between calls.
TEST(CommandHandler, AsynchronousCallsInFlightAreAnsweredIndependently) {
  Fixture f;
  Outcome first, second;
  f.route(call_of("get_focused_window_pid", nullptr), first);
  f.route(call_of("get_focused_window_pid", nullptr), second);
  EXPECT_FALSE(first.answered());
  EXPECT_FALSE(second.answered());
  ASSERT_EQ(f.queue.tasks.size(), 2u);
  // The second task finishes first; each answer goes to its own caller.
  f.queue.tasks.back()();
  ASSERT_TRUE(second.answered());
  EXPECT_FALSE(first.answered());
  // The second call ran first, so its body saw one recorded run and answered 1. The first call,
  // run later, answers 2.
  EXPECT_EQ(second.reply().value, 1);
  f.queue.tasks.front()();
  ASSERT_TRUE(first.answered());
  EXPECT_EQ(first.reply().value, 2);
}

// A page may send keys named like the handle, but they are not declared arguments. They neither
// reach the body nor cause a rejection.
TEST(CommandHandler, TheApplicationHandleNeverComesFromThePage) {
  Fixture f;
  Outcome out;
  f.route(call_of("toggle_window_tile", {{"target", "center"}, {"app_handle", 12}, {"appHandle", "x"}}), out);
  f.queue.tasks.front()();
  ASSERT_TRUE(out.answered());
  EXPECT_TRUE(out.reply().ok);
  ASSERT_EQ(f.ran.size(), 1u);
  // Exactly two values arrive: the target as sent, and -1 because target_pid was left out.
  EXPECT_EQ(f.ran[0].second, (std::vector<ArgumentValue>{std::string("center"), -1}));
}

TEST(CommandHandler, BodyRejectionsAndNumbersPassThrough) {
  TaskQueue queue;
  Router router;
  // These bodies take the place of the fixture's, because the test is about what a body's own
  // rejection looks like to the page.
  add(router, queue, "get_vormix_pid", [](const CommandInput&) { return Reply::reject(-1); });
  add(router, queue, "read_resource", [](const CommandInput&) { return Reply::reject("Invalid model"); });
  Outcome pid, resource;
  router.route(call_of("get_vormix_pid", nullptr), pid.responder());
  router.route(call_of("read_resource", {{"model", "x"}, {"id", "1"}}), resource.responder());
  // One task is enough for both calls: get_vormix_pid waits in the queue, while read_resource has
  // already answered during route().
  queue.tasks.front()();
  ASSERT_TRUE(pid.answered() && resource.answered());
  EXPECT_FALSE(pid.reply().ok);
  EXPECT_EQ(pid.reply().value, -1);
  // The rejection value keeps its JSON type, so the page gets the number -1 and not a text.
  EXPECT_EQ(platform::bridge::encode_reply(pid.reply()), R"({"ok":false,"value":-1})");
  EXPECT_EQ(resource.reply().value, "Invalid model");

  // The body runs inside route(), so an exception that the handler did not catch would leave
  // through the router. It becomes a rejection with the command's name and the text of the
  // exception.
  add(router, queue, "log_frontend", [](const CommandInput&) -> Reply { throw std::runtime_error("boom"); });
  Outcome thrown;
  router.route(call_of("log_frontend", {{"content", "x"}}), thrown.responder());
  ASSERT_TRUE(thrown.answered());
  EXPECT_FALSE(thrown.reply().ok);
  EXPECT_EQ(thrown.reply().value, "Command log_frontend failed: boom");
}

TEST(CommandHandler, ATaskDroppedUnansweredStillAnswers) {
  Fixture f;
  Outcome out;
  f.route(call_of("get_vormix_pid", nullptr), out);
  f.queue.tasks.clear();  // the runtime went away without running it
  // Clearing the queue destroys the task together with the responder it holds, and that alone must
  // produce a rejection. Otherwise the page would wait for a reply that can no longer come.
  ASSERT_TRUE(out.answered());
  EXPECT_FALSE(out.reply().ok);
}

}  // namespace
