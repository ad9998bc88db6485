// Layout computations and the target table, on the simulated screens.
#include <set>

#include "tests/src/tiler/sim_fixture.h"

namespace vormix::tiler::testing {
namespace {

// Reference screen P and a screen S right of it, 100 points higher up.
const NSScreen P("P", rect(0, 0, 1440, 900));
// Window positions count down from the top of P, while screen frames count up from its bottom. The
// top edge of S is therefore at 900 - (100 + 1080) = -280, the y that the expected layouts on S
// start from.
const NSScreen S("S", rect(1440, 100, 1920, 1080));

// One layout call with its expected outcome. `before` selects the fraction used by this call, and
// `after` is the state left for the next one: half leads to twoThirds, twoThirds to oneThird, and
// oneThird back to half.
struct LayoutCase {
  const char* target;
  NSScreen screen;
  TileState before;
  std::optional<CGSize> minSize;
  CGSize size;
  CGPoint position;
  TileState after;
  const char* text;
};

class Layout : public SimTiler {
 protected:
  void SetUp() override { server->set_screens({P, S}); }
};

// Values are compared without a tolerance, so the float fractions widened to double are part of
// the contract. For right_half on S at twoThirds the width is 1920 * double(0.66667f) =
// 1280.0064..., and x is 1440 + 1920 less that width, 2079.9935....
TEST_F(Layout, ComputesEveryTargetToTheLastDigit) {
  const CGSize min{500, 400};
  const LayoutCase cases[] = {
      {"center", S, TileState::oneThird, min, {800, 600}, {2000, -40}, TileState::oneThird,
       "TileInstruction(size: (800.0, 600.0), position: (2000.0, -40.0))"},
      {"fullscreen", S, TileState::twoThirds, min, {1920, 1080}, {1440, -280}, TileState::twoThirds,
       "TileInstruction(size: (1920.0, 1080.0), position: (1440.0, -280.0))"},
      {"left_half", S, TileState::half, min, {960, 1080}, {1440, -280}, TileState::twoThirds,
       "TileInstruction(size: (960.0, 1080.0), position: (1440.0, -280.0))"},
      {"right_half", S, TileState::twoThirds, min, {1280.006446838379, 1080}, {2079.993553161621, -280},
       TileState::oneThird,
       "TileInstruction(size: (1280.006446838379, 1080.0), position: (2079.993553161621, -280.0))"},
      {"top_half", S, TileState::oneThird, min, {1920, 400}, {1440, -280}, TileState::half,
       "TileInstruction(size: (1920.0, 400.0), position: (1440.0, -280.0))"},
      {"bottom_half", S, TileState::half, min, {1920, 540}, {1440, 260}, TileState::twoThirds,
       "TileInstruction(size: (1920.0, 540.0), position: (1440.0, 260.0))"},
      {"bottom_half", S, TileState::oneThird, min, {1920, 400}, {1440, 400}, TileState::half,
       "TileInstruction(size: (1920.0, 400.0), position: (1440.0, 400.0))"},
      {"top_half", S, TileState::oneThird, std::nullopt, {1920, 359.99640583992004}, {1440, -280}, TileState::half,
       "TileInstruction(size: (1920.0, 359.99640583992004), position: (1440.0, -280.0))"},
      {"center", P, TileState::half, min, {800, 600}, {320, 150}, TileState::half,
       "TileInstruction(size: (800.0, 600.0), position: (320.0, 150.0))"},
      {"bottom_half", P, TileState::half, min, {1440, 450}, {0, 450}, TileState::twoThirds,
       "TileInstruction(size: (1440.0, 450.0), position: (0.0, 450.0))"},
      {"left_half", P, TileState::oneThird, min, {500, 900}, {0, 0}, TileState::half,
       "TileInstruction(size: (500.0, 900.0), position: (0.0, 0.0))"},
      {"right_half", P, TileState::oneThird, min, {500, 900}, {940, 0}, TileState::half,
       "TileInstruction(size: (500.0, 900.0), position: (940.0, 0.0))"},
      {"left_half", P, TileState::oneThird, std::nullopt, {479.99520778656006, 900}, {0, 0}, TileState::half,
       "TileInstruction(size: (479.99520778656006, 900.0), position: (0.0, 0.0))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " on " + c.screen.identity() + " at " + std::string(caseName(c.before)));
    auto record = recordOn(c.screen, CGSize{800, 600}, c.minSize);
    // The state has to be set before the entry runs, because the entry reads it to choose the
    // fraction and then advances it.
    record->tileState = c.before;
    auto instruction = record->methodMap().at(c.target)();
    ASSERT_TRUE(instruction);
    EXPECT_EQ(instruction->size, c.size);
    // The position follows from the size after the minimum is applied. For bottom_half on S at
    // oneThird the height of about 360 is raised to 400, so y becomes -280 + 1080 - 400 = 400 and
    // the window still ends at the bottom edge.
    EXPECT_EQ(instruction->position, c.position);
    EXPECT_EQ(describe(*instruction), c.text);
    EXPECT_EQ(record->tileState, c.after);
  }
  EXPECT_TRUE(takeLines().empty());
}

// Width and height are raised separately: a minimum of 480 x 100 lifts the width from 479.995...
// to 480 and leaves the height at 900. A minimum larger than the screen still wins, as the height
// of 1000 on the 900-point screen shows.
TEST_F(Layout, ClampsEachComponentToItsOwnMinimum) {
  struct Case {
    const char* target;
    CGSize minSize;
    CGSize expected;
  };
  // At oneThird on P the raw halves are 479.995... x 900 and 1440 x 299.997...
  const Case cases[] = {
      {"left_half", {480, 1000}, {480, 1000}},             // both raised
      {"left_half", {480, 100}, {480, 900}},               // width raised, height kept
      {"top_half", {100, 300}, {1440, 300}},               // height raised, width kept
      {"top_half", {1440, 10}, {1440, 900 * double(0.33333f)}},  // equal width yields the minimum
      {"left_half", {479.99520778656006, 900}, {479.99520778656006, 900}},  // both exactly equal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The record has no size of its own, which the half layouts don't need: they work from the
    // screen, the state and the minimum.
    auto record = recordOn(P, std::nullopt, c.minSize);
    record->tileState = TileState::oneThird;
    auto instruction = record->methodMap().at(c.target)();
    ASSERT_TRUE(instruction);
    EXPECT_EQ(instruction->size, c.expected);
  }
}

// A blank record starts at half, so the widths run 720, about 960, about 480 and 720 again. The
// fourth call uses half once more and leaves twoThirds for a fifth.
TEST_F(Layout, RepeatingOneHalfCyclesThroughTheThreeFractions) {
  auto record = recordOn(P, std::nullopt, std::nullopt);
  std::vector<double> widths;
  for (int i = 0; i < 4; ++i) widths.push_back(record->methodMap().at("left_half")()->size.width);
  EXPECT_EQ(widths, (std::vector<double>{1440 * 0.5, 1440 * double(0.66667f), 1440 * double(0.33333f), 720}));
  EXPECT_EQ(record->tileState, TileState::twoThirds);
}

// Only the half layouts advance the state, so centring or filling the screen in between does not
// disturb where the cycle continues.
TEST_F(Layout, CentreAndFullscreenLeaveTheTileStateAlone) {
  auto record = recordOn(S, CGSize{800, 600}, std::nullopt);
  record->tileState = TileState::oneThird;
  auto table = record->methodMap();
  for (int i = 0; i < 3; ++i) {
    table.at("center")();
    table.at("fullscreen")();
  }
  EXPECT_EQ(record->tileState, TileState::oneThird);
}

// Centring needs both the screen and the window's size, while the other five layouts need only the
// screen, which is why there are two error texts. Each failed call prints exactly one line.
TEST_F(Layout, MissingScreenOrSizeGivesNoInstructionAndALine) {
  auto record = recordOn(S, std::nullopt, std::nullopt);
  EXPECT_FALSE(record->methodMap().at("center")());  // screen present, size absent
  record->screen.reset();
  record->size = CGSize{800, 600};
  record->tileState = TileState::twoThirds;
  for (const char* target : {"fullscreen", "left_half", "right_half", "top_half", "bottom_half"}) {
    EXPECT_FALSE(record->methodMap().at(target)()) << target;
  }
  EXPECT_FALSE(record->methodMap().at("center")());
  // A half layout without a screen must not advance the state, or the next successful call would
  // skip a fraction.
  EXPECT_EQ(record->tileState, TileState::twoThirds);
  EXPECT_EQ(takeLines(), (std::vector<std::string>{"Error: screen or size is nil", "Error: screen is nil",
                                                   "Error: screen is nil", "Error: screen is nil",
                                                   "Error: screen is nil", "Error: screen is nil",
                                                   "Error: screen or size is nil"}));
}

// Names are matched byte for byte, so case, hyphens and stray spaces all miss. Building the table
// must also have no effect of its own: the state and the last target keep their initial values and
// nothing is printed.
TEST_F(Layout, TargetTableHasExactlyTheSevenNamesMatchedExactly) {
  auto record = recordOn(S, CGSize{800, 600}, std::nullopt);
  auto table = record->methodMap();
  std::set<std::string> keys;
  for (const auto& [name, entry] : table) keys.insert(name);
  EXPECT_EQ(keys, (std::set<std::string>{"toggle_screen", "fullscreen", "center", "left_half", "right_half",
                                         "top_half", "bottom_half"}));
  for (const char* near : {"Left_half", "left-half", " left_half", "left_half ", "", "CENTER"}) {
    EXPECT_EQ(table.count(near), 0u) << near;
  }
  EXPECT_EQ(record->tileState, TileState::half);
  EXPECT_EQ(record->lastTarget, "fullscreen");
  EXPECT_TRUE(takeLines().empty());
}

TEST_F(Layout, TablesAreBoundToTheRecordNotToACopyOfIt) {
  auto record = recordOn(P, std::nullopt, std::nullopt);
  auto first = record->methodMap();
  auto second = record->methodMap();
  first.at("left_half")();
  second.at("left_half")();
  // The first call moves the shared state from half to twoThirds and the second from there to
  // oneThird. Had each table held its own copy, neither call could have got past twoThirds.
  EXPECT_EQ(record->tileState, TileState::oneThird);

  record->screen = S;  // a change after the table was built is seen by its entries
  EXPECT_EQ(first.at("fullscreen")()->position, (CGPoint{1440, -280}));

  // The entry is copied out of the table, so it can be called later without it. Dropping the
  // test's own pointer below must not leave the entry with a dangling record.
  auto entry = record->methodMap().at("fullscreen");
  std::weak_ptr<TileableWindow> watch = record;
  record.reset();
  EXPECT_FALSE(watch.expired());  // the entry keeps its record alive
  EXPECT_TRUE(entry());
}

}  // namespace
}  // namespace vormix::tiler::testing
