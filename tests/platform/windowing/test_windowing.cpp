// The platform pieces the tiler stands on: rectangle intersection, X11
// monitors as screens, and the two main queues without a GUI loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/windowing/geometry.h"
#include "platform/windowing/x11/x11_screens.h"
#include "tests/doubles/simulated_main_queue.h"
#include "platform/core/thread_main_queue.h"

namespace platform {
namespace {

TEST(CGRectIntersectsRect, SharedAreaOnly) {
  const CGRect a{{0, 0}, {100, 100}};
  struct Case {
    CGRect b;
    bool expected;
  };
  const Case cases[] = {
      {{{50, 50}, {100, 100}}, true},    // overlap
      {{{10, 10}, {5, 5}}, true},        // inside
      {{{100, 0}, {50, 50}}, false},     // touching the right edge
      {{{0, 100}, {50, 50}}, false},     // touching the top edge
      {{{100, 100}, {5, 5}}, false},     // touching a corner
      {{{10, 10}, {0, 50}}, false},      // no width
      {{{10, 10}, {50, 0}}, false},      // no height
      {{{150, 50}, {-100, 10}}, true},   // negative width reaches back over a
      {{{-50, -50}, {49.5, 49.5}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CGRectIntersectsRect(a, c.b), c.expected) << c.b.origin.x << "," << c.b.origin.y;
    EXPECT_EQ(CGRectIntersectsRect(c.b, a), c.expected);
  }
}

TEST(X11Screens, MonitorsBecomeScreensAnchoredAtTheFirstMonitorsBottomLeft) {
  // Root coordinates, y downward: the first monitor sits at (1920, 400); one
  // monitor is left of it and higher up, one right below it.
  const std::vector<x11::Monitor> monitors = {
      {"primary", 1920, 400, 1440, 900}, {"left", 0, 0, 1920, 1080}, {"below", 1920, 1300, 1280, 720}};
  const auto screens = x11::screens_from_monitors(monitors);
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[0].frame(), (CGRect{{0, 0}, {1440, 900}}));
  EXPECT_EQ(screens[1].frame(), (CGRect{{-1920, 220}, {1920, 1080}}));  // its bottom is 220 above the reference's
  EXPECT_EQ(screens[2].frame(), (CGRect{{0, -720}, {1280, 720}}));
  EXPECT_EQ(screens[1], NSScreen("left", {}));  // the same display compares equal whatever its frame
  EXPECT_TRUE(x11::screens_from_monitors({}).empty());
  // The state line names a screen by its X11 monitor, in the screen
  // coordinates it is compared in; no other system's type names.
  EXPECT_EQ(screens[1].description(), "<X11 screen: left; frame = {{-1920, 220}, {1920, 1080}}>");
}

// The frame's numbers as "%g" writes them: six significant digits, an
// exponent for large and small magnitudes.
TEST(NSScreenDescription, WritesTheFramesNumbersAsPercentG) {
  struct Case {
    CGRect frame;
    const char* text;
  };
  const Case cases[] = {
      {{{0, -0.5}, {1920.25, 1080}}, "{{0, -0.5}, {1920.25, 1080}}"},
      {{{1234.5678, 0.0001}, {1e6, 123456789}}, "{{1234.57, 0.0001}, {1e+06, 1.23457e+08}}"},
      {{{-0.00001, 999999.5}, {0.1, 2}}, "{{-1e-05, 1e+06}, {0.1, 2}}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NSScreen("m", c.frame).description(), std::string("<X11 screen: m; frame = ") + c.text + ">");
  }
}

TEST(SimulatedMainQueue, RunsInSubmissionOrderAndDelaysUntilTheClockMoves) {
  SimulatedMainQueue queue;
  std::vector<std::string> ran;
  queue.async_after(0.1, [&] { ran.push_back("late"); });
  queue.async([&] {
    ran.push_back("a");
    queue.async([&] { ran.push_back("queued by a"); });
  });
  queue.async([&] { ran.push_back("b"); });
  EXPECT_EQ(queue.run_until_idle(), 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "queued by a"}));
  EXPECT_EQ(queue.advance(0.099), 0);
  EXPECT_EQ(queue.advance(0.001), 1);
  EXPECT_EQ(ran.back(), "late");
  EXPECT_EQ(queue.pending(), 0);
}

TEST(ThreadMainQueue, RunsWorkOneAtATimeOnItsThreadInOrder) {
  ThreadMainQueue queue;
  std::vector<int> ran;
  std::atomic<int> concurrent{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> wrongThread{false};
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration delayed{};
  queue.async_after(0.05, [&] { delayed = std::chrono::steady_clock::now() - start; });
  for (int i = 0; i < 100; ++i) {
    queue.async([&, i] {
      if (++concurrent > 1) overlapped = true;
      if (std::this_thread::get_id() != queue.thread_id()) wrongThread = true;
      ran.push_back(i);
      --concurrent;
    });
  }
  ASSERT_TRUE(queue.wait_until_idle(std::chrono::seconds(10)));
  EXPECT_EQ(ran.size(), 100u);
  EXPECT_TRUE(std::is_sorted(ran.begin(), ran.end()));
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(wrongThread);
  EXPECT_GE(delayed, std::chrono::milliseconds(50));  // never before its deadline
}

}  // namespace
}  // namespace platform
