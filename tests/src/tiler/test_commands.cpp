// The tiler's three commands over the installed environment.
#include "src/commands/tiler.h"
#include "tests/src/tiler/sim_fixture.h"

namespace vormix::tiler::testing {
namespace {

// The commands take no environment argument, so the simulated one must be installed before a test
// calls them.
class Commands : public SimTiler {
 protected:
  void SetUp() override {
    server->set_screens({NSScreen("P", rect(0, 0, 1920, 1080))});
    server->set_current_pid(4242);
    installEnvironment(environment);
  }
};

TEST_F(Commands, ProcessIdsResolveAndMinusOneRejectsWithTheNumber) {
  EXPECT_TRUE(get_vormix_pid().ok);
  EXPECT_EQ(get_vormix_pid().value, 4242);

  // No frontmost window has been set yet. The rejection carries the JSON number -1, not a text, so
  // a caller can read the same type in both outcomes.
  auto none = get_focused_window_pid();
  EXPECT_FALSE(none.ok);
  EXPECT_TRUE(none.value.is_number_integer());
  EXPECT_EQ(none.value, -1);

  // Zero and other negative ids resolve like ordinary ones; -1 is the only value here that means
  // failure.
  for (int32_t pid : {0, -7, 4242, 99}) {
    server->set_frontmost(pid);
    auto answer = get_focused_window_pid();
    EXPECT_TRUE(answer.ok) << pid;
    EXPECT_EQ(answer.value, pid);
  }
  server->set_frontmost(-1);  // the platform's own -1 rejects too
  EXPECT_FALSE(get_focused_window_pid().ok);
  server->set_current_pid(-1);
  EXPECT_EQ(get_vormix_pid().value, -1);
  EXPECT_FALSE(get_vormix_pid().ok);
  EXPECT_TRUE(takeLines().empty());  // neither command prints
}

TEST_F(Commands, ToggleAnswersTheSuccessTextAfterItsLineAndTheRequest) {
  server->add_window(simWindow(31, "Shell", {}, {600, 400}));
  server->set_frontmost(31);
  auto answer = toggle_window_tile("left_half", -1);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "✅ Native window tiling method invoked");
  const auto lines = takeLines();
  EXPECT_EQ(lines.at(0), "[tiler/mod] Toggling to left_half for PID: -1");
  EXPECT_EQ(lines.at(1), "[tiler] --------> target_pid: -1");
  // The requested id -1 stands for the frontmost process, which was set to 31 above, so the log
  // shows both the raw request and the id it became.
  EXPECT_EQ(lines.at(2), "[tiler] --------> constructable PID: 31");
  EXPECT_EQ(lines.back(), "=====================================");
  EXPECT_EQ(queue->pending(), 1);  // the answer does not wait for the writes
}

// No target here is a name in the tiler's table, so nothing is queued, yet the command still
// reports success. The target is echoed as given, line break included.
TEST_F(Commands, ToggleWithAnyTargetOrIdStillSucceeds) {
  for (const auto& [target, pid] : std::vector<std::pair<std::string, int32_t>>{
           {"", 0}, {"LEFT_HALF", -1}, {"left_half\nforged line", 12}, {std::string(100000, 'x'), 2147483647}}) {
    auto answer = toggle_window_tile(target, pid);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, kToggleSuccessText);
    const auto lines = takeLines();
    EXPECT_EQ(lines.at(0), "[tiler/mod] Toggling to " + target + " for PID: " + std::to_string(pid));
  }
  EXPECT_EQ(queue->pending(), 0);
}

}  // namespace
}  // namespace vormix::tiler::testing
