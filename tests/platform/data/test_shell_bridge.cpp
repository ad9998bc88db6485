/*
 * Runs real child processes through ShellBridge and checks what comes back, then tests
 * LineSplitter on its own. Commands name entries of one shared scope, which decides what program
 * runs and with which arguments. spawn reports through a sink, so those tests hand in an EventLog
 * and block in wait() until the exit event; execute returns one JSON result instead. The
 * expectations rely on services-emit-lines printing each argument on a line, then a last line
 * without a newline, writing one warning to standard error and exiting with 3.
 */
#include "platform/data/shell_bridge/child_process.h"
#include "platform/data/shell_bridge/shell_bridge.h"

#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <tuple>

namespace {

using nlohmann::json;
using platform::ShellBridge;
using platform::ShellBridgeError;
using platform::ShellScope;
using test_support::TempDir;

constexpr auto error_of = &test_support::error_of<ShellBridgeError>;

// The scope a grant would carry; the fixture programs sit beside this test.
const ShellScope& scope() {
  using platform::ShellArgument;
  using platform::ShellScopeEntry;
  constexpr auto kAny = ShellScopeEntry::Arguments::kAny;
  // The first list allows and the second denies; run-denied stands in both and is refused, so a
  // denial wins. An entry without an argument list takes none, while a list fixes both the count
  // and what each position accepts. The "(" pattern is not a valid regular expression, and its
  // entry must refuse even the argument "(".
  static const ShellScope scope(
      {
          ShellScopeEntry("spawn-lines", "services-emit-lines", kAny),
          ShellScopeEntry("run-lines", "services-emit-lines", kAny),
          ShellScopeEntry("run-fixed", "services-emit-lines",
                          {ShellArgument::text("-onlyin"), ShellArgument::matching("^/[A-Za-z/]+$")}),
          ShellScopeEntry("run-bare", "services-emit-lines"),
          ShellScopeEntry("run-seq", "seq", kAny),
          ShellScopeEntry("run-killed", "services-kill-self", kAny),
          ShellScopeEntry("run-missing", "services-no-such-program", kAny),
          ShellScopeEntry("run-relative", "./services-emit-lines", kAny),
          ShellScopeEntry("run-denied", "services-emit-lines", kAny),
          ShellScopeEntry("run-broken-validator", "services-emit-lines", {ShellArgument::matching("(")}),
      },
      {ShellScopeEntry("run-denied", "")});
  return scope;
}

// Collects the events of one spawned child until it terminates.
class EventLog {
 public:
  // The callback keeps a bare pointer to this log, so the log must stay alive until the child's
  // last event is delivered. The mutex lets events arrive on a different thread from the one in
  // wait().
  platform::EventSink sink() {
    return [this](const json& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      if (e["event"] == "Terminated") done_.notify_all();
    };
  }
  // The condition looks at the stored events, so a child that ended before the call returns at
  // once and a spurious wakeup keeps waiting. After 20 seconds it returns whatever has arrived, so
  // callers must still check that the last event is the exit.
  std::vector<json> wait() {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, std::chrono::seconds(20), [&] {
      return !events_.empty() && events_.back()["event"] == "Terminated";
    });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<json> events_;
};

// Flattens the batches: one event's payload is an array of lines, so two events with 3 and 2 lines
// give 5 texts in arrival order. Not for "Terminated", whose payload is an object.
std::vector<std::string> payloads(const std::vector<json>& events, const char* kind) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e["event"] == kind)
      for (const auto& line : e["payload"]) out.push_back(line.get<std::string>());
  return out;
}

TEST(ShellBridge, SpawnStreamsLinesInOrderThenTheExit) {
  ShellBridge bridge;
  EventLog log;
  const std::vector<std::string> args = {"one", "two words", "$(touch /tmp/x)", "; echo hi | cat",
                                         "*", "ünïcödé"};
  json pid = bridge.handle("spawn", {{"program", "spawn-lines"}, {"args", args}}, scope(), log.sink());
  EXPECT_GT(pid.get<int>(), 0);
  auto events = log.wait();
  ASSERT_FALSE(events.empty());
  auto out = payloads(events, "Stdout");
  auto expected = args;  // every argument arrives literally: no shell saw them
  expected.push_back("no newline at the end");
  EXPECT_EQ(out, expected);
  // The child writes "warning\r\n", as the execute test shows; line events arrive with the line
  // ending removed.
  EXPECT_EQ(payloads(events, "Stderr"), std::vector<std::string>{"warning"});
  EXPECT_EQ(events.back(), (json{{"event", "Terminated"}, {"payload", {{"code", 3}, {"signal", nullptr}}}}));
}

TEST(ShellBridge, ManyLinesArriveCompleteAndInOrder) {
  ShellBridge bridge;
  EventLog log;
  bridge.spawn("run-seq", {"1", "20000"}, scope(), log.sink());
  const auto events = log.wait();
  auto out = payloads(events, "Stdout");
  ASSERT_EQ(out.size(), 20000u);
  // The lines of one read travel together.
  EXPECT_LT(std::count_if(events.begin(), events.end(), [](const json& e) { return e["event"] == "Stdout"; }), 100);
  // Line i holds the number i + 1. ASSERT stops at the first mismatch, since one lost line would
  // shift all later ones and flood the output.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], std::to_string(i + 1));
}

// A caller that wants the first lines only gets those; the child still runs
// to its end (its exit and its standard error arrive as without a limit).
TEST(ShellBridge, SpawnHandsOnOnlyTheStandardOutputLinesAskedFor) {
  ShellBridge bridge;
  // A limit of 0 means no lines, not unlimited. A limit of 3 on a child that prints two lines
  // passes both on, including the unterminated last one.
  for (const auto& [limit, program, args, expected] : std::vector<std::tuple<int, std::string, json, std::vector<std::string>>>{
           {8, "run-seq", {"1", "20000"}, {"1", "2", "3", "4", "5", "6", "7", "8"}},
           {0, "run-seq", {"1", "20000"}, {}},
           {3, "spawn-lines", {"a"}, {"a", "no newline at the end"}},
       }) {
    // Each child needs a fresh log: wait() would return immediately on the exit event left by the
    // previous one.
    EventLog log;
    bridge.handle("spawn", {{"program", program}, {"args", args}, {"stdoutLines", limit}}, scope(), log.sink());
    const auto events = log.wait();
    EXPECT_EQ(payloads(events, "Stdout"), expected) << program << " " << limit;
    EXPECT_EQ(events.back()["event"], "Terminated");
    EXPECT_EQ(events.back()["payload"]["code"], program == "run-seq" ? 0 : 3) << "the child ran to its end";
    if (program == "spawn-lines") {
      EXPECT_EQ(payloads(events, "Stderr"), std::vector<std::string>{"warning"});
    }
  }
  for (const json& bad : {json(-1), json("8"), json(1.5), json::array()}) {
    EXPECT_EQ(error_of([&] {
                bridge.handle("spawn", {{"program", "run-seq"}, {"args", {"1", "3"}}, {"stdoutLines", bad}}, scope());
              }),
              "stdoutLines must be a count of lines (0 or more)")
        << bad.dump();
  }
}

TEST(ShellBridge, ExecuteRunsToCompletion) {
  ShellBridge bridge;
  // Unlike spawn, execute returns the raw text: the "\r\n" stays and no newline is added to the
  // last line.
  auto result = bridge.handle("execute", {{"program", "run-lines"}, {"args", {"a", "b"}}}, scope());
  EXPECT_EQ(result, (json{{"code", 3},
                          {"signal", nullptr},
                          {"stdout", "a\nb\nno newline at the end"},
                          {"stderr", "warning\r\n"}}));
  // A child ended by a signal has a null code and the signal number, the reverse of a normal exit;
  // output written before the signal is kept.
  auto killed = bridge.execute("run-killed", {}, scope());
  EXPECT_EQ(killed["code"], nullptr);
  EXPECT_EQ(killed["signal"], 9);
  EXPECT_EQ(killed["stdout"], "before\n");
  EXPECT_EQ(bridge.execute("run-fixed", {"-onlyin", "/Applications"}, scope())["code"], 3);
  EXPECT_EQ(bridge.execute("run-bare", {}, scope())["stdout"], "no newline at the end");
}

TEST(ShellBridge, OnlyEntriesOfTheScopeRunAndTheirArgumentsAreChecked) {
  ShellBridge bridge;
  // The fixture really exists at this path, yet naming it by full path is refused, because callers
  // must give the entry's name and not the program it maps to.
  const std::string self_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  struct Case {
    std::string command, program;
    json args;
    std::string message;
  } cases[] = {
      {"spawn", "services-emit-lines", json::array(),
       "program not allowed on the configured scope: services-emit-lines"},
      {"spawn", self_dir + "/services-emit-lines", json::array(),
       "program not allowed on the configured scope: " + self_dir + "/services-emit-lines"},
      {"spawn", "spawn-other", json::array(), "program not allowed on the configured scope: spawn-other"},
      {"execute", "sh", {"-c", "true"}, "program not allowed on the configured scope: sh"},
      {"execute", "run-denied", json::array(), "program not allowed on the configured scope: run-denied"},
      {"execute", "run-bare", {"x"}, "scope entry run-bare takes no arguments"},
      {"execute", "run-fixed", {"-onlyin"}, "scope entry run-fixed takes 2 arguments, not 1"},
      {"execute", "run-fixed", {"-other", "/Applications"},
       "argument 0 is not allowed by scope entry run-fixed"},
      {"execute", "run-fixed", {"-onlyin", "/tmp; rm -rf /"},
       "argument 1 is not allowed by scope entry run-fixed"},
      {"execute", "run-broken-validator", {"("}, "argument 0 is not allowed by scope entry run-broken-validator"},
      {"execute", "run-missing", json::array(), "program not found: services-no-such-program"},
      {"execute", "run-relative", json::array(), "program not found: ./services-emit-lines"},
      {"execute", "run-lines", {1, 2}, "arguments must be a list of texts"},
      {"execute", "run-lines", {std::string("a\0b", 3)}, "an argument holds a NUL byte"},
  };
  // The messages show how far each request gets: run-missing passes the scope and fails only when
  // the program is looked up. "/tmp; rm -rf /" fails because ";" and spaces lie outside the
  // entry's anchored pattern. The explicit length 3 in the last case keeps the NUL, where a plain
  // literal would stop after "a".
  for (const auto& c : cases) {
    EventLog log;
    EXPECT_EQ(error_of([&] {
                bridge.handle(c.command, {{"program", c.program}, {"args", c.args}}, scope(), log.sink());
              }),
              c.message)
        << c.program;
  }
  // A default-constructed scope allows nothing, not everything.
  EXPECT_EQ(error_of([&] { bridge.handle("spawn", {{"program", "spawn-lines"}}, ShellScope()); }),
            "program not allowed on the configured scope: spawn-lines");
  EXPECT_EQ(error_of([&] { bridge.handle("kill", {{"pid", 1}}, scope()); }),
            "unknown shell bridge command: kill");
}

TEST(ShellBridge, TheProgramBesideTheRunningOneComesBeforePath) {
  TempDir dir;
  {
    // The inner block closes the stream, so the script is flushed to disk before anything could
    // run it.
    std::ofstream f(dir / "services-emit-lines");
    f << "#!/bin/sh\necho from-path\n";
  }
  // Without the execute permission a PATH search would pass over the script, and the test would
  // succeed without proving the order.
  std::filesystem::permissions(dir / "services-emit-lines", std::filesystem::perms::owner_all);
  const char* old = getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("PATH", (dir.path().string() + ":" + saved).c_str(), 1);
  ShellBridge bridge;
  auto result = bridge.execute("run-lines", {}, scope());
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(result["stdout"], "no newline at the end");
}

// Text is carried across feeds: "b" and "c\n" join to "bc", and the second newline gives an empty
// line. The run of kMaxLineBytes + 5 is cut into a full piece and "xxxxx", which the next newline
// ends without an extra empty line. finish() hands out the unterminated "end", making six.
TEST(LineSplitter, CutsLinesAndBoundsTheirLength) {
  std::vector<std::string> lines;
  platform::LineSplitter s([&](std::string l) { lines.push_back(std::move(l)); });
  s.feed("a\r\nb");
  s.feed("c\n\n");
  s.feed(std::string(platform::LineSplitter::kMaxLineBytes + 5, 'x'));
  s.feed("\nend");
  s.finish();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "bc");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3].size(), platform::LineSplitter::kMaxLineBytes);
  EXPECT_EQ(lines[4], "xxxxx");
  EXPECT_EQ(lines[5], "end");
}

}  // namespace
