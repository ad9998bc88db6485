// The record list and tiling requests: creation once per application, the
// most-recently-used order, the 64-record cap, the frontmost application,
// and overlapping requests.
#include <thread>

#include "tests/src/tiler/sim_fixture.h"

namespace vormix::tiler::testing {
namespace {

using platform::sim::SimulatedWindow;

class TilerList : public SimTiler {
 protected:
  void SetUp() override { server->set_screens({NSScreen("P", rect(0, 0, 1920, 1080))}); }

  void addApp(int32_t pid) {
    // The minimum lies below the starting size, so the probe really shrinks the window and has to
    // restore it: two size writes for each creation.
    windows[pid] = server->add_window(simWindow(pid, "App " + std::to_string(pid), {}, {900, 700}, {200, 150}));
  }
  // Gives the ids in list order, least recently tiled first; the tests below rely on that order.
  std::vector<int32_t> listedPids(const Tiler& tiler) {
    std::vector<int32_t> pids;
    for (const auto& r : tiler.records()) pids.push_back(r->pid);
    return pids;
  }

  std::map<int32_t, platform::sim::WindowId> windows;
};

// Creation and refresh each log a "constructable" line, so a request that creates its record logs
// two and one that reuses it logs one.
TEST_F(TilerList, FirstRequestCreatesTheOnlyRecordAndLaterOnesReuseIt) {
  addApp(10);
  Tiler tiler(environment);
  EXPECT_TRUE(request(tiler, "left_half", 10));
  const auto lines = takeLines();
  EXPECT_EQ(lines.at(0), "[tiler] --------> target_pid: 10");
  EXPECT_EQ(lines.at(1), "[tiler] --------> constructable PID: 10");  // creation
  EXPECT_EQ(lines.at(2), "[tiler] --------> constructable PID: 10");  // refresh
  EXPECT_EQ(listedPids(tiler), std::vector<int32_t>{10});
  auto first = tiler.records().front();

  EXPECT_TRUE(request(tiler, "left_half", 10));
  EXPECT_EQ(tiler.records().front(), first);
  // The state holds the size the next half will use. The first request uses half and leaves
  // twoThirds, the second leaves oneThird, both before the queue has run.
  EXPECT_EQ(first->tileState, TileState::oneThird);
  EXPECT_EQ(server->size_writes_to(windows[10]), 2);  // the one probe and its undoing; the queue has not run
}

TEST_F(TilerList, RequestsKeepTheMostRecentlyTiledLast) {
  for (int32_t pid : {1, 2, 3}) addApp(pid);
  Tiler tiler(environment);
  // The list goes [1], [1, 2], [2, 1], [2, 1, 3], [1, 3, 2]: a repeated id moves to the back
  // instead of being added again.
  for (int32_t pid : {1, 2, 1, 3, 2}) request(tiler, "center", pid);
  EXPECT_EQ(listedPids(tiler), (std::vector<int32_t>{1, 3, 2}));
}

TEST_F(TilerList, HoldsAtMostSixtyFourRecordsDroppingTheOldest) {
  Tiler tiler(environment);
  // No windows exist for these ids; a record is made and listed all the same.
  for (int32_t pid = 100; pid < 164; ++pid) request(tiler, "center", pid);
  EXPECT_EQ(tiler.records().size(), 64u);

  request(tiler, "center", 120);  // already listed: nothing dropped
  EXPECT_EQ(tiler.records().size(), 64u);
  EXPECT_EQ(listedPids(tiler).front(), 100);
  EXPECT_EQ(listedPids(tiler).back(), 120);

  request(tiler, "center", 500);  // a 65th application
  auto pids = listedPids(tiler);
  EXPECT_EQ(pids.size(), 64u);
  EXPECT_EQ(pids.front(), 101);
  EXPECT_EQ(pids.back(), 500);

  // Discards the earlier lines, which include those from the first creation of 100.
  takeLines();
  request(tiler, "center", 100);  // the dropped one is created anew
  const auto lines = takeLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[tiler] --------> constructable PID: 100"), 2);
  // Bringing 100 back pushes out 101, by now the oldest.
  EXPECT_EQ(listedPids(tiler).front(), 102);
}

// The id is resolved before the list is searched, so both requests reach one record, stored under
// 10, and the state moves on twice. The log still shows the -1 that was asked for.
TEST_F(TilerList, MinusOneActsOnTheFrontmostApplicationsRecord) {
  addApp(10);
  server->set_frontmost(10);
  Tiler tiler(environment);
  request(tiler, "left_half", -1);
  EXPECT_EQ(takeLines().at(0), "[tiler] --------> target_pid: -1");
  request(tiler, "left_half", 10);
  ASSERT_EQ(tiler.records().size(), 1u);
  EXPECT_EQ(tiler.records().front()->pid, 10);
  EXPECT_EQ(tiler.records().front()->tileState, TileState::oneThird);
}

// With nothing to resolve to, -1 itself serves as the list key, and the second request finds the
// first one's record.
TEST_F(TilerList, MinusOneWithoutAFrontmostApplicationKeepsARecordForMinusOne) {
  Tiler tiler(environment);
  EXPECT_TRUE(request(tiler, "fullscreen", -1));
  EXPECT_TRUE(request(tiler, "fullscreen", -1));
  ASSERT_EQ(tiler.records().size(), 1u);
  EXPECT_EQ(tiler.records().front()->pid, -1);
  const auto lines = takeLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "No focused window found."), 3);  // creation + two refreshes
  EXPECT_EQ(lines.back(), "Error: Title is nil");
}

// The answer is true although no window exists to move, so it does not tell whether anything was
// tiled. Only -1 stands for the frontmost application; -5 gets a record of its own.
TEST_F(TilerList, OddIdsAndTargetsStillAnswerTrue) {
  Tiler tiler(environment);
  EXPECT_TRUE(request(tiler, "diagonal", 0));
  EXPECT_TRUE(request(tiler, "", -5));
  EXPECT_EQ(listedPids(tiler), (std::vector<int32_t>{0, -5}));
}

TEST_F(TilerList, TwoWindowsOfOneApplicationShareItsRecord) {
  addApp(10);
  Tiler tiler(environment);
  request(tiler, "left_half", 10);
  const auto second = server->add_window(simWindow(10, "Second", {}, {700, 500}));
  request(tiler, "left_half", 10);
  queue->run_until_idle();
  auto record = tiler.records().front();
  EXPECT_EQ(record->title, "App 10");  // read once, at creation
  // The tile state belongs to the record, not the window: the first window's request used up half,
  // so the second window gets two thirds, 1920 * 0.66667f = about 1280.006.
  EXPECT_EQ(server->window(second).size.width, 1920 * double(0.66667f));
}

TEST_F(TilerList, OverlappingRequestsKeepTheListAndRecordsWhole) {
  constexpr int kApps = 8;
  constexpr int kThreads = 6;
  constexpr int kRequestsPerThread = 200;
  for (int32_t pid = 1; pid <= kApps; ++pid) addApp(pid);
  Tiler tiler(environment);
  std::atomic<bool> done{false};
  // The main queue runs beside the workers, as the real main thread does.
  std::thread mainThread([&] {
    while (!done) queue->advance(0.01);
    // Gives work queued by the last requests a chance to come due after the loop has ended.
    queue->advance(1);
  });
  std::vector<std::thread> workers;
  const char* targets[] = {"left_half", "right_half", "toggle_screen", "center", "top_half"};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. As 5 targets and 8
    // ids share no factor, any 40 successive requests of a thread cover every pairing; the threads
    // start at different ids.
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRequestsPerThread; ++i) request(tiler, targets[(t + i) % 5], 1 + (t * 7 + i) % kApps);
    });
  }
  for (auto& w : workers) w.join();
  // Set only once the workers have finished, so the queue keeps running beside them to the end.
  // Joining the main thread next means nothing changes the records while they are checked.
  done = true;
  mainThread.join();

  auto pids = listedPids(tiler);
  // The final order depends on how the threads were scheduled, so only membership is compared.
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(pids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));  // one record each
  for (int32_t pid = 1; pid <= kApps; ++pid) {  // probed once: each record was created once
    const auto writes = server->writes();
    // A 1 x 1 size write marks a probe. Two for one window would mean that racing requests had
    // each created a record.
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                            [&](const auto& w) {
                              return w.window == windows[pid] && std::holds_alternative<CGSize>(w.value) &&
                                     std::get<CGSize>(w.value) == CGSize{1, 1};
                            }),
              1);
  }
  // Each request's lines stay together: every rule that opens a request is
  // directly preceded by the refresh's line naming the process id.
  const auto lines = takeLines();
  int requests = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (lines[i].rfind("[tiler] --------> target_pid: ", 0) == 0) {
      ++requests;
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1].rfind("[tiler] --------> constructable PID: ", 0), 0u);
    }
  }
  // 6 threads with 200 requests each must leave 1200 opening lines, so none was lost.
  EXPECT_EQ(requests, kThreads * kRequestsPerThread);
}

}  // namespace
}  // namespace vormix::tiler::testing
