// How often a web view whose process keeps ending is loaded again.
#include <gtest/gtest.h>

#include "platform/desktop/webview/restart_budget.h"

#include <chrono>

namespace {

using platform::RestartBudget;
using std::chrono::seconds;

TEST(RestartBudget, AtMostTheLimitWithinTheWindowThenAgainOnceItPassed) {
  RestartBudget budget(3, seconds(60));
  const auto t0 = RestartBudget::Clock::time_point{} + seconds(1000);
  EXPECT_TRUE(budget.take(t0));
  EXPECT_TRUE(budget.take(t0 + seconds(1)));
  EXPECT_TRUE(budget.take(t0 + seconds(2)));
  EXPECT_FALSE(budget.take(t0 + seconds(3)));   // a fourth within the minute
  EXPECT_FALSE(budget.take(t0 + seconds(59)));  // refusals count nothing ...
  EXPECT_TRUE(budget.take(t0 + seconds(60)));   // ... and the first restart has left the window
  EXPECT_FALSE(budget.take(t0 + seconds(60)));
  EXPECT_TRUE(budget.take(t0 + seconds(200)));  // a long quiet time: the budget is whole again
  EXPECT_TRUE(budget.take(t0 + seconds(201)));
  EXPECT_TRUE(budget.take(t0 + seconds(202)));
  EXPECT_FALSE(budget.take(t0 + seconds(203)));
}

}  // namespace
