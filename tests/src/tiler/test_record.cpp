// The tiling record: its state values, the state line, the screen lookup
// and creation from the window system.
#include "src/tiler/number_text.h"
#include "tests/src/tiler/sim_fixture.h"

namespace vormix::tiler::testing {
namespace {

using platform::sim::SimulatedWindow;

// Widening the floats to double exposes their rounding: 0.66667 is held as 0.66667002..., and
// layouts multiply by that value, not by an exact two thirds.
TEST(TileStateValues, RawValuesAreTheFloatsOfTheWrittenDecimals) {
  EXPECT_EQ(static_cast<double>(rawValue(TileState::half)), 0.5);
  EXPECT_EQ(static_cast<double>(rawValue(TileState::twoThirds)), 0.666670024394989013671875);
  EXPECT_EQ(static_cast<double>(rawValue(TileState::oneThird)), 0.3333300054073333740234375);
  EXPECT_EQ(tileStateFromRawValue(0.66667f), TileState::twoThirds);
  EXPECT_EQ(tileStateFromRawValue(0.5f), TileState::half);
  // The lookup has no tolerance: 2/3 as a float is about 0.6666667, close to 0.66667f but not
  // equal to it, so no state matches.
  EXPECT_EQ(tileStateFromRawValue(2.0f / 3.0f), std::nullopt);
  // NaN compares unequal to everything, itself included, so it yields no state.
  EXPECT_EQ(tileStateFromRawValue(std::numeric_limits<float>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(allCases, (std::array{TileState::half, TileState::twoThirds, TileState::oneThird}));
}

// The text is the shortest that parses back to the same double. Whole numbers gain ".0" (25 gives
// "25.0") and negative zero keeps its sign. Very large or small values switch to an exponent and
// then get no ".0", as 1e16 shows, while 1000000 is still written out.
TEST(NumberText, ShortestRoundTripWithAPointZeroForWholeNumbers) {
  const std::pair<double, const char*> cases[] = {
      {25, "25.0"}, {0.5, "0.5"}, {-12, "-12.0"}, {0, "0.0"}, {-0.0, "-0.0"},
      {1280.006446838379, "1280.006446838379"}, {0.1, "0.1"}, {1e16, "1e+16"}, {1e-5, "1e-05"},
      {1000000, "1000000.0"}, {359.99640583992004, "359.99640583992004"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(numberText(value), text);
}

class Record : public SimTiler {};

// A blank record reads nothing from the window system, so its optional fields print as nil. The
// tile state and last target are not optional: they start as half and fullscreen.
TEST_F(Record, StateLineOfAnEmptyRecordPrintsNilForEachAbsentValue) {
  TileableWindow::blank(3, environment)->dump();
  EXPECT_EQ(takeLines(), std::vector<std::string>{
                             "Position: nil | Size: nil | Minimum size: nil | Screen: nil | Tile state: half | "
                             "Last target: fullscreen"});
}

TEST_F(Record, StateLineOfAFullRecord) {
  auto record = TileableWindow::blank(3, environment);
  record->position = CGPoint{10, -20.5};
  record->size = CGSize{300, 200};
  record->minSize = CGSize{100.25, 50};
  // The expected text below takes the screen's part from description(), so this test does not fix
  // how a screen is written.
  record->screen = NSScreen("S", rect(0, 0, 800, 600));
  record->tileState = TileState::oneThird;
  record->lastTarget = "left_half";
  record->dump();
  EXPECT_EQ(takeLines(), std::vector<std::string>{
                             "Position: (10.0, -20.5) | Size: (300.0, 200.0) | Minimum size: (100.25, 50.0) | "
                             "Screen: " + record->screen->description() +
                             " | Tile state: oneThird | Last target: left_half"});
}

// A record's y runs down from the top of the reference screen, a screen's rectangle runs up from
// its bottom. The conversion is therefore reference height - y - window height: 600 - 20 - 200 =
// 380 for the first window, and 600 + 500 - 300 = 800 for the second.
TEST_F(Record, TargetScreenConvertsTheWindowToScreenCoordinates) {
  const NSScreen reference("P", rect(0, 0, 800, 600));
  const NSScreen above("A", rect(0, 600, 800, 600));
  server->set_screens({reference, above});
  auto record = TileableWindow::blank(3, environment);
  record->position = CGPoint{10, 20};  // rectangle (10, 380) 300 x 200
  record->size = CGSize{300, 200};
  EXPECT_EQ(record->getTargetScreen(), reference);
  record->position = CGPoint{100, -500};  // rectangle (100, 800) 400 x 300
  record->size = CGSize{400, 300};
  EXPECT_EQ(record->getTargetScreen(), above);
  record->position = CGPoint{0, -30};  // mostly on the upper screen, but the reference comes first
  record->size = CGSize{400, 100};
  // Here the converted y is 600 + 30 - 100 = 530, so the rectangle spans 530 to 630 and crosses
  // the border between the screens at 600.
  EXPECT_EQ(record->getTargetScreen(), reference);
  EXPECT_TRUE(takeLines().empty());
}

TEST_F(Record, TargetScreenFailures) {
  server->set_screens({NSScreen("P", rect(0, 0, 800, 600))});
  auto record = TileableWindow::blank(3, environment);
  // Position is checked before size and the first one missing ends the lookup, so this call logs
  // one line, not two.
  EXPECT_FALSE(record->getTargetScreen());  // neither position nor size
  record->position = CGPoint{0, 0};
  EXPECT_FALSE(record->getTargetScreen());  // no size
  record->size = CGSize{100, 100};
  record->position = CGPoint{900, 0};  // beside the screen
  EXPECT_FALSE(record->getTargetScreen());
  // The window starts at x = 800, exactly where the screen ends. A shared edge has no area and
  // does not count as overlap.
  record->position = CGPoint{800, 0};  // touching its right edge only
  EXPECT_FALSE(record->getTargetScreen());
  // With no screens there is no reference height to convert with either; the lookup still ends in
  // the ordinary "No screen found" line.
  server->set_screens({});
  record->position = CGPoint{0, 0};
  EXPECT_FALSE(record->getTargetScreen());
  EXPECT_EQ(takeLines(), (std::vector<std::string>{"No position found.", "No size found.",
                                                   "No screen found for the focused window.",
                                                   "No screen found for the focused window.",
                                                   "No screen found for the focused window."}));
}

TEST_F(Record, CreationProbesTheMinimumSizeAndGivesTheWindowItsSizeBack) {
  const NSScreen screen("P", rect(0, 0, 1920, 1080));
  server->set_screens({screen});
  SimulatedWindow w;
  w.pid = 42;
  w.title = "Editor";
  w.position = {100, 50};
  w.size = {800, 600};
  w.min_size = {320, 240};
  const auto id = server->add_window(w);

  // Creation reads the size, asks for 1 x 1, takes whatever size the window then has as its
  // minimum, and writes the old size back. The simulated window stops at 320 x 240, so that
  // becomes minSize while size stays 800 x 600.
  auto record = TileableWindow::create(42, environment);
  EXPECT_EQ(takeLines(), std::vector<std::string>{"[tiler] --------> constructable PID: 42"});
  EXPECT_EQ(record->pid, 42);
  EXPECT_TRUE(record->element());
  EXPECT_EQ(record->title, "Editor");
  EXPECT_EQ(record->minSize, (CGSize{320, 240}));
  EXPECT_EQ(record->size, (CGSize{800, 600}));
  EXPECT_EQ(record->position, (CGPoint{100, 50}));
  // In screen coordinates the window lies at y = 1080 - 50 - 600 = 430, inside the only screen.
  EXPECT_EQ(record->screen, screen);
  EXPECT_EQ(record->tileState, TileState::half);
  EXPECT_EQ(record->lastTarget, "fullscreen");
  EXPECT_EQ(server->window(id).size, (CGSize{800, 600}));
  // 1 x 1 to find the minimum, then the size the window had.
  ASSERT_EQ(server->writes().size(), 2u);
  EXPECT_EQ(std::get<CGSize>(server->writes()[0].value), (CGSize{1, 1}));
  EXPECT_EQ(std::get<CGSize>(server->writes()[1].value), (CGSize{800, 600}));
}

// A window that refused the 1 x 1 size kept its own: nothing to give back.
TEST_F(Record, ARefusedProbeWritesNothingBack) {
  server->set_screens({NSScreen("P", rect(0, 0, 1920, 1080))});
  server->add_window(simWindow(5, "Window", {10, 10}, {700, 500}, {1, 1},
                               [](SimulatedWindow& w) { w.refuse_size_writes = true; }));
  auto record = TileableWindow::create(5, environment);
  // The read after the refused write still finds 700 x 500, so the current size is recorded as the
  // minimum.
  EXPECT_EQ(record->minSize, (CGSize{700, 500}));
  // The refused 1 x 1 request is itself counted, so one entry means that no second write followed.
  EXPECT_EQ(server->writes().size(), 1u);
}

// Creation does not fail as a whole when there is no window: it returns a record with its pid and
// empty optional fields, and each step that needed the element logs its own line. The last line
// comes from the screen lookup, which stops at the missing position.
TEST_F(Record, CreationWithoutAFrontmostApplication) {
  auto record = TileableWindow::create(-1, environment);
  EXPECT_EQ(takeLines(), (std::vector<std::string>{
                             "[tiler] --------> constructable PID: -1", "No focused window found.",
                             "Failed to get window element.", "Failed to get window element.", "Element is nil.",
                             "Failed to get window element.", "No position found."}));
  EXPECT_EQ(record->pid, -1);
  EXPECT_FALSE(record->element());
  // These test whether the optionals hold a value, so even an empty title would fail here.
  EXPECT_FALSE(record->title || record->minSize || record->position || record->size || record->screen);
  EXPECT_TRUE(server->writes().empty());
}

TEST_F(Record, CreationForMinusOneTakesTheFrontmostApplication) {
  server->set_screens({NSScreen("P", rect(0, 0, 1920, 1080))});
  server->add_window(simWindow(77, "Front"));
  server->set_frontmost(77);
  // The -1 is resolved to 77 for finding the window and for the log line, but the record keeps the
  // id it was given. Tiler differs: it lists such a record under the resolved id.
  auto record = TileableWindow::create(-1, environment);
  EXPECT_EQ(takeLines(), std::vector<std::string>{"[tiler] --------> constructable PID: 77"});
  EXPECT_EQ(record->pid, -1);
  EXPECT_EQ(record->title, "Front");
}

// The log differs from the one without a frontmost application only in its second line: the
// element read fails instead of no focused window being found. What follows is the same.
TEST_F(Record, CreationWhenTheFocusedWindowCannotBeRead) {
  server->set_focused_window_read_fails(9, true);
  auto record = TileableWindow::create(9, environment);
  EXPECT_EQ(takeLines(), (std::vector<std::string>{
                             "[tiler] --------> constructable PID: 9", "Failed to get window element.",
                             "Failed to get window element.", "Failed to get window element.",
                             "Element is nil.", "Failed to get window element.", "No position found."}));
  EXPECT_FALSE(record->element());
}

// Each case runs creation on one window and compares the complete log, order included, before its
// own check looks at the fields. A failed read leaves its optional empty and creation goes on.
TEST_F(Record, CreationWithOddWindows) {
  server->set_screens({NSScreen("P", rect(0, 0, 1920, 1080))});
  struct Case {
    const char* name;
    SimulatedWindow window;
    std::vector<std::string> lines;
    std::function<void(const TileableWindow&)> check;
  };
  const std::string first = "[tiler] --------> constructable PID: 5";
  // An empty title is a value and logs nothing; an unreadable one leaves the field unset. An
  // unreadable size is reported three times, by the minimum probe, by the size read and by the
  // screen lookup, which gets past the readable position first.
  std::vector<Case> cases = {
      {"refused probe", simWindow(5, "Window", {10, 10}, {700, 500}, {1, 1}, [](SimulatedWindow& w) { w.refuse_size_writes = true; }),
       {first, "Failed to set window size attribute."},
       [](const TileableWindow& r) { EXPECT_EQ(r.minSize, (CGSize{700, 500})); }},
      {"empty title", simWindow(5, ""), {first}, [](const TileableWindow& r) { EXPECT_EQ(r.title, ""); }},
      {"title unreadable", simWindow(5, std::nullopt), {first, "Failed to get window title."},
       [](const TileableWindow& r) { EXPECT_FALSE(r.title); }},
      {"position unreadable", simWindow(5, "Window", {}, {800, 600}, {1, 1}, [](SimulatedWindow& w) { w.position_read_fails = true; }),
       {first, "Failed to get window position.", "No position found."},
       [](const TileableWindow& r) { EXPECT_FALSE(r.position); }},
      {"size unreadable", simWindow(5, "Window", {}, {800, 600}, {1, 1}, [](SimulatedWindow& w) { w.size_read_fails = true; }),
       {first, "Failed to get window minimum size.", "Failed to get window size or reference is nil.",
        "No size found."},
       [](const TileableWindow& r) { EXPECT_FALSE(r.size || r.minSize); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = server->add_window(c.window);
    auto record = TileableWindow::create(5, environment);
    // takeLines also empties the log, so the next case starts without this one's lines.
    EXPECT_EQ(takeLines(), c.lines);
    c.check(*record);
    // All cases use pid 5, so a window left open could be found in place of the next case's.
    server->close_window(id);
  }
}

}  // namespace
}  // namespace vormix::tiler::testing
