// The toggle step and the screen switch: console lines, record state, and
// the writes that reach the window through the main queue.
#include "tests/src/tiler/sim_fixture.h"

namespace vormix::tiler::testing {
namespace {

using platform::sim::SimulatedWindow;
using platform::sim::WindowId;

// Side by side, with equal heights and y 0 for both, so screen and window coordinates agree here.
// Tests that need the two to differ put a screen above Left instead.
const NSScreen Left("L", rect(0, 0, 1920, 1080));
const NSScreen Right("R", rect(1920, 0, 1920, 1080));
const std::string kRule = "=====================================";

// Holds one window of process 30 on Left and the record that tiles it. Tests change the simulated
// window through `server` and the record's own fields directly, so the two can be made to disagree
// on purpose.
class Toggle : public SimTiler {
 protected:
  // The window must exist before the record is created for the same process. Draining the queue,
  // then dropping writes and lines, leaves each test with the output of its own requests, so the
  // "constructable" line the tests expect comes from toggle itself.
  void SetUp() override {
    server->set_screens({Left, Right});
    window = server->add_window(simWindow(30, "Notes", {100, 100}, {800, 600}, {400, 300}));
    record = TileableWindow::create(30, environment);
    queue->run_until_idle();
    server->clear_writes();
    takeLines();
  }

  // What was written, in order: "size(WxH)" or "position(X,Y)".
  std::vector<std::string> writeLog() {
    std::vector<std::string> log;
    for (const auto& w : server->writes()) {
      // The casts cut off fractions: a width of 1280.006 would be logged as 1280. Exact widths are
      // therefore compared through the record's size.
      log.push_back(w.is_size() ? "size(" + std::to_string(int(std::get<CGSize>(w.value).width)) + "x" +
                                      std::to_string(int(std::get<CGSize>(w.value).height)) + ")"
                                : "position(" + std::to_string(int(std::get<CGPoint>(w.value).x)) + "," +
                                      std::to_string(int(std::get<CGPoint>(w.value).y)) + ")");
    }
    return log;
  }

  WindowId window = 0;
  std::shared_ptr<TileableWindow> record;
};

TEST_F(Toggle, SuccessfulRequestPrintsItsLinesInOrder) {
  EXPECT_EQ(record->toggle("left_half"), record);
  const std::string screen = Left.description();
  // The first details block is printed before the request changes anything, so it shows the
  // starting values half and fullscreen. Half of 1920 gives the width 960, and the second block
  // already shows twoThirds because the state moves on to the fraction that the next repeat will
  // use.
  EXPECT_EQ(takeLines(), (std::vector<std::string>{
                             "[tiler] --------> constructable PID: 30",
                             kRule,
                             "Toggling { Notes } to target: left_half",
                             "------",
                             "Current focused window details:",
                             "Position: (100.0, 100.0) | Size: (800.0, 600.0) | Minimum size: (400.0, 300.0) | "
                             "Screen: " + screen + " | Tile state: half | Last target: fullscreen",
                             "Last target: left_half",
                             "Instruction: TileInstruction(size: (960.0, 1080.0), position: (0.0, 0.0))",
                             "---",
                             "New focused window details:",
                             "Position: (0.0, 0.0) | Size: (960.0, 1080.0) | Minimum size: (400.0, 300.0) | "
                             "Screen: " + screen + " | Tile state: twoThirds | Last target: left_half",
                             kRule}));
  EXPECT_TRUE(server->writes().empty());  // nothing is written before the main queue runs
  queue->run_until_idle();
  EXPECT_EQ(writeLog(), (std::vector<std::string>{"size(960x1080)", "position(0,0)", "size(960x1080)"}));
  EXPECT_EQ(server->window(window).size, (CGSize{960, 1080}));
}

// One record serves all the cases in turn, so the last target and the fraction carry over between
// them. That does no harm, as the kinds of write are compared and not their values.
TEST_F(Toggle, CentreWritesSizeAndPositionOnlyOthersWriteTheSizeTwice) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"center", {"size", "position"}},
      {"fullscreen", {"size", "position", "size"}},
      {"right_half", {"size", "position", "size"}},
      {"top_half", {"size", "position", "size"}},
      {"bottom_half", {"size", "position", "size"}},
  };
  for (const auto& [target, expected] : cases) {
    SCOPED_TRACE(target);
    // Drops the previous case's writes; without this the lists would grow from case to case.
    server->clear_writes();
    record->toggle(target);
    queue->run_until_idle();
    std::vector<std::string> attributes;
    for (const auto& w : server->writes()) attributes.push_back(w.is_size() ? "size" : "position");
    EXPECT_EQ(attributes, expected);
  }
}

TEST_F(Toggle, FractionCyclesOnRepeatsAndRestartsOnAnotherTarget) {
  auto widthFor = [&](const char* target) {
    record->toggle(target);
    queue->run_until_idle();
    return record->size->width;
  };
  EXPECT_EQ(widthFor("left_half"), 960);
  // The factor is a float widened to double, giving about 1280.006. EXPECT_EQ compares exactly, so
  // writing the plain double 0.66667 here would not match.
  EXPECT_EQ(widthFor("left_half"), 1920 * double(0.66667f));
  EXPECT_EQ(widthFor("left_half"), 1920 * double(0.33333f));
  EXPECT_EQ(widthFor("left_half"), 960);
  EXPECT_EQ(widthFor("right_half"), 960);  // a new target starts at half
  // A different target in between breaks the run of repeats. Without it the next right_half would
  // be the second in a row and come out at two thirds, not 960.
  widthFor("center");
  EXPECT_EQ(widthFor("right_half"), 960);
  EXPECT_EQ(record->lastTarget, "right_half");
}

TEST_F(Toggle, TitleAbsentStopsAfterTheRule) {
  server->update_window(window, [](SimulatedWindow& w) { w.title.reset(); });
  auto untitled = TileableWindow::create(30, environment);
  // Differs both from the initial fullscreen and from the requested left_half, so the check below
  // can tell that the field was left alone.
  untitled->lastTarget = "center";
  server->clear_writes();
  takeLines();
  EXPECT_EQ(untitled->toggle("left_half"), untitled);
  EXPECT_EQ(takeLines(), (std::vector<std::string>{"[tiler] --------> constructable PID: 30", kRule,
                                                   "Error: Title is nil"}));
  EXPECT_EQ(untitled->lastTarget, "center");
  EXPECT_EQ(untitled->tileState, TileState::half);
  EXPECT_EQ(queue->pending(), 0);
}

TEST_F(Toggle, EmptyTitleStillTiles) {
  server->update_window(window, [](SimulatedWindow& w) { w.title = ""; });
  auto record = TileableWindow::create(30, environment);
  takeLines();
  record->toggle("center");
  // Index 2 follows the "constructable" line and the rule. The two spaces between the braces
  // surround the empty title, which counts as present, unlike a title that was reset.
  EXPECT_EQ(takeLines().at(2), "Toggling {  } to target: center");
  // One work item for the whole request, although centring makes two writes.
  EXPECT_EQ(queue->pending(), 1);
}

TEST_F(Toggle, UnknownTargetBecomesTheLastTargetAndMovesNothing) {
  // Two repeats take the state past half, so finding half at the end shows that the unknown target
  // reset it.
  record->toggle("left_half");
  record->toggle("left_half");
  queue->run_until_idle();
  server->clear_writes();
  takeLines();
  EXPECT_EQ(record->toggle("diagonal"), record);
  const auto lines = takeLines();
  EXPECT_EQ(lines.back(), "Error: No instruction found for target diagonal");
  // The last target is recorded and printed before the lookup fails, which is why the unknown name
  // stays in the record.
  EXPECT_EQ(lines[lines.size() - 2], "Last target: diagonal");
  EXPECT_EQ(record->lastTarget, "diagonal");
  EXPECT_EQ(record->tileState, TileState::half);
  queue->run_until_idle();
  EXPECT_TRUE(server->writes().empty());
}

TEST_F(Toggle, NoScreenReportsTheComputationsLineThenNoInstruction) {
  // Outside both screens, which together cover x 0 to 3840 and y 0 to 1080.
  server->update_window(window, [](SimulatedWindow& w) { w.position = {5000, 5000}; });
  // State and last target are set up as if left_half had just run, so the request counts as a
  // repeat and does not reset the fraction. The state must then stay at twoThirds, because the
  // computation stops before moving it on.
  record->tileState = TileState::twoThirds;
  record->lastTarget = "left_half";
  record->toggle("left_half");
  const auto lines = takeLines();
  // Guards the iterator arithmetic below, which would be undefined with fewer than three lines.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"Last target: left_half", "Error: screen is nil",
                                      "Error: No instruction found for target left_half"}));
  EXPECT_EQ(record->tileState, TileState::twoThirds);
}

TEST_F(Toggle, LostWindowKeepsTheInstructionButQueuesNothing) {
  server->close_window(window);
  // The refresh finds no window: element, position and size go, so there is
  // no screen either; the request ends at the lookup.
  record->toggle("fullscreen");
  EXPECT_EQ(takeLines().back(), "Error: No instruction found for target fullscreen");
  EXPECT_FALSE(record->element());
  EXPECT_EQ(queue->pending(), 0);
}

TEST_F(Toggle, WriteWorkItemUsesTheElementOfItsOwnRequest) {
  record->toggle("fullscreen");
  // A second window takes the focus before the first request's writes run.
  const auto second = server->add_window(simWindow(30, "Other", {10, 10}, {500, 400}));
  record->toggle("center");
  queue->run_until_idle();
  // Fullscreen writes the size twice and centre once. If a work item looked up the record's
  // element when it ran, the first window would get no writes and the second all three.
  EXPECT_EQ(server->size_writes_to(window), 2);
  EXPECT_EQ(server->size_writes_to(second), 1);
}

TEST_F(Toggle, RefusedWritesAreNotReportedAndTheNextRequestReadsAgain) {
  server->update_window(window, [](SimulatedWindow& w) {
    w.refuse_size_writes = true;
    w.refuse_position_writes = true;
  });
  record->toggle("fullscreen");
  queue->run_until_idle();
  // The closing rule is the last line of a successful request, so the refusal leaves no trace in
  // the output.
  EXPECT_EQ(takeLines().back(), kRule);
  EXPECT_EQ(record->size, (CGSize{1920, 1080}));  // what was asked for
  record->toggle("fullscreen");
  // Index 5 is the details line under "Current focused window details:", and its first 47
  // characters end with the size. The values are the window's real ones, not the 1920 x 1080 that
  // the record held after the first request.
  EXPECT_EQ(takeLines().at(5).substr(0, 47), "Position: (100.0, 100.0) | Size: (800.0, 600.0)");
}

TEST_F(Toggle, ScreenSwitchPrintsItsTargetAndKeepsTheLastOne) {
  record->toggle("left_half");
  // The second repeat moves the state past two thirds. Were it not reset by the switch, the width
  // on the new screen would be about 640 instead of 960.
  record->toggle("left_half");
  queue->run_until_idle();
  takeLines();
  record->toggle("toggle_screen");
  const auto lines = takeLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Last target: toggle_screen"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Instruction: TileInstruction(size: (960.0, 1080.0), position: (1920.0, 0.0))"),
            lines.end());
  // The switch reuses the last layout target, so its own name is printed but not kept. Keeping it
  // would leave the next switch without a layout to repeat.
  EXPECT_EQ(record->lastTarget, "left_half");
  EXPECT_EQ(record->screen, Right);
  EXPECT_EQ(record->tileState, TileState::twoThirds);  // reset to half, then laid out once
}

TEST_F(Toggle, ScreenSwitchWritesMoveThenLayoutThenDelayedLayout) {
  record->toggle("fullscreen");
  queue->run_until_idle();
  server->clear_writes();
  const double start = queue->now();
  record->toggle("toggle_screen");
  queue->run_until_idle();
  // One write for the move, then the usual size, position, size of a layout. Draining the queue
  // does not advance the clock, so the delayed step stays pending.
  EXPECT_EQ(writeLog(), (std::vector<std::string>{"position(1920,0)", "size(1920x1080)",
                                                  "position(1920,0)", "size(1920x1080)"}));
  queue->advance(0.05);
  EXPECT_EQ(server->writes().size(), 4u);  // the delayed step is not due yet
  queue->advance(0.05);
  const auto writes = server->writes();
  ASSERT_EQ(writes.size(), 6u);
  // The delayed layout writes size and position once, without the second size write of the
  // ordinary layout.
  EXPECT_TRUE(writes[4].is_size());
  EXPECT_FALSE(writes[5].is_size());
  EXPECT_GE(writes[4].time - writes[0].time, 0.1);
  EXPECT_EQ(writes[0].time, start);
  EXPECT_EQ(server->window(window).position, (CGPoint{1920, 0}));
}

TEST_F(Toggle, ScreenSwitchWalksTheScreensInOrderAndWrapsAround) {
  server->set_screens({Left, Right, NSScreen("T", rect(0, 1080, 1920, 1080))});
  std::vector<std::string> visited;
  for (int i = 0; i < 4; ++i) {
    record->toggle("toggle_screen");
    // Long enough to run the layout delayed by 0.1 as well, so no step of one switch is left over
    // for the next.
    queue->advance(1);
    visited.push_back(record->screen->identity());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"R", "T", "L", "R"}));
  EXPECT_EQ(server->window(window).position, (CGPoint{1920, 0}));
}

TEST_F(Toggle, ScreenSwitchFirstMoveTakesTheOriginAsTheScreenListGivesIt) {
  // T lies above Left. Screen y grows upwards and window y downwards from the top of Left, so T's
  // top edge is at 1080 - (1080 + 1080) = -1080 for the window.
  server->set_screens({Left, NSScreen("T", rect(0, 1080, 1920, 1080))});
  record->toggle("toggle_screen");
  queue->advance(1);
  const auto log = writeLog();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log.front(), "position(0,1080)");  // screen coordinates, not converted
  EXPECT_EQ(log.back(), "position(0,-1080)");         // the layout puts it right
  EXPECT_EQ(server->window(window).position, (CGPoint{0, -1080}));
}

TEST_F(Toggle, ScreenSwitchWithOneScreenLaysOutOnTheSameScreen) {
  // With a single entry the next screen wraps round to the same one. The fresh record's last
  // target is fullscreen, hence the full screen size.
  server->set_screens({Left});
  record->toggle("toggle_screen");
  queue->advance(1);
  EXPECT_EQ(record->screen, Left);
  EXPECT_EQ(server->window(window).size, (CGSize{1920, 1080}));
}

TEST_F(Toggle, ScreenSwitchWhenTheScreenIsGoneKeepsTheWindowWhereItIs) {
  record->screen = NSScreen("gone", rect(0, 0, 10, 10));
  record->position = CGPoint{100, 100};
  record->size = CGSize{400, 300};
  // Called through the map and not through toggle, which would first refresh the record from the
  // window and lose the values set above.
  auto instruction = record->methodMap().at("toggle_screen")();
  ASSERT_TRUE(instruction);
  EXPECT_EQ(instruction->position, (CGPoint{100, 100}));
  // The simulated window is 800 x 600, so 400 x 300 can come from the record alone.
  EXPECT_EQ(instruction->size, (CGSize{400, 300}));
  EXPECT_EQ(record->screen->identity(), "gone");
  EXPECT_EQ(queue->pending(), 0);
}

TEST_F(Toggle, ScreenSwitchWithAnUnknownLastTargetMovesTheScreenOnly) {
  record->toggle("diagonal");
  takeLines();
  record->toggle("toggle_screen");
  // The layout lookup fails on "diagonal", but the message names the target that was requested.
  EXPECT_EQ(takeLines().back(), "Error: No instruction found for target toggle_screen");
  EXPECT_EQ(record->screen, Right);
  // The record's screen has changed by now, yet not even the first move is queued, so the window
  // itself stays put.
  EXPECT_EQ(queue->pending(), 0);
}

TEST_F(Toggle, ScreenSwitchStepsSkipAWindowThatWentAway) {
  record->toggle("toggle_screen");
  // Clears the element after the work is queued but before it runs. The move and the delayed
  // layout look at the record when they run and are skipped; the three writes left belong to the
  // request's own layout, which holds the element it started with.
  record->setElement(std::nullopt);
  queue->advance(1);
  EXPECT_EQ(writeLog(), (std::vector<std::string>{"size(1920x1080)", "position(1920,0)", "size(1920x1080)"}));
}

}  // namespace
}  // namespace vormix::tiler::testing
