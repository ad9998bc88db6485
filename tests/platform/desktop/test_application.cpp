// The desktop platform's parts on their own: main queue order, worker pool,
// the thread with a chosen stack, the single-instance guard and its wire
// format, and the web views' hooks and schemes (real WebKit under X).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/core/runtime/async_runtime.h"
#include "platform/core/runtime/gtk_main_queue.h"
#include "platform/core/runtime/stack_thread.h"
#include "platform/desktop/single_instance/single_instance_guard.h"
#include "platform/desktop/tray/tray.h"
#include "platform/desktop/webview/web_view_host.h"
#include "platform/desktop/window/window_manager.h"

namespace {

// Empties the default main context, tests the condition, then sleeps 5 ms. The limit counts only
// the sleeps, so slow callbacks can make the real wait longer than max_ms.
bool pump_until(const std::function<bool()>& done, int max_ms = 10000) {
  for (int waited = 0; waited < max_ms; waited += 5) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (done()) return true;
    g_usleep(5000);
  }
  // One last look, for a condition that became true during the final sleep.
  return done();
}

std::filesystem::path temp_dir(const std::string& name) {
  // The process id keeps test runs side by side apart. Within one process the same name gives the
  // same directory.
  auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// --- main queue ------------------------------------------------------------

TEST(GtkMainQueue, RunsWorkInQueueOrderFromEveryThread) {
  platform::GtkMainQueue queue;
  std::vector<int> order;
  const std::thread::id main_thread = std::this_thread::get_id();
  bool all_on_main = true;
  // Nothing runs yet, because queued work needs the main loop to turn. The first 50 are therefore
  // in the queue before the other thread adds its own.
  for (int i = 0; i < 50; ++i) queue.async([&, i] { order.push_back(i); });
  std::thread other([&] {
    for (int i = 50; i < 100; ++i)
      queue.async([&, i] {
        // These closures run on the main thread although another thread queued them, so order and
        // all_on_main need no lock.
        all_on_main = all_on_main && std::this_thread::get_id() == main_thread;
        order.push_back(i);
      });
  });
  // Joining before the loop is pumped fixes the queue as 0 to 99 and makes the expected order
  // exact.
  other.join();
  ASSERT_TRUE(pump_until([&] { return order.size() == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(all_on_main);
}

TEST(GtkMainQueue, AsyncAfterWaitsItsDelayAndKeepsOrderWithLaterWork) {
  platform::GtkMainQueue queue;
  std::vector<std::string> order;
  const gint64 start = g_get_monotonic_time();
  gint64 ran_at = 0;
  queue.async_after(0.2, [&] {
    ran_at = g_get_monotonic_time();
    order.push_back("late");
  });
  // A delay below zero counts as none.
  queue.async_after(-1, [&] { order.push_back("negative means now"); });
  queue.async([&] { order.push_back("now"); });
  ASSERT_TRUE(pump_until([&] { return order.size() == 3; }));
  // Only the place of the delayed entry is checked, not the order of the other two.
  EXPECT_EQ(order.back(), "late");
  // The monotonic clock counts microseconds, so 0.2 s is 200000.
  EXPECT_GE(ran_at - start, 200000);
}

// --- async runtime ---------------------------------------------------------

TEST(AsyncRuntime, SpawnedTasksRunAtOnceOnWorkers) {
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  int finished = 0;
  bool in_runtime = true;
  {
    // The inner scope ends the runtime before the mutex, the condition variable and the counters
    // that its tasks use.
    platform::AsyncRuntime runtime(4);
    // Four tasks that only finish together: they must run at the same time.
    for (int i = 0; i < 4; ++i)
      runtime.spawn([&] {
        std::unique_lock lock(m);
        in_runtime = in_runtime && platform::AsyncRuntime::current() == &runtime;
        ++arrived;
        cv.notify_all();
        // A task goes on only when all four have arrived, which needs four workers at once. The
        // time limit keeps a runtime with too few of them from hanging the test.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= 4; });
        ++finished;
        cv.notify_all();
      });
    // Declared after the runtime, so it is released before the runtime is destroyed, and no task
    // is left waiting for the mutex.
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return finished == 4; }));
  }
  EXPECT_EQ(arrived, 4);
  EXPECT_TRUE(in_runtime);
}

TEST(AsyncRuntime, BlockOnRunsOnTheCallerAndReturnsTheResult) {
  platform::AsyncRuntime runtime(2);
  const auto caller = std::this_thread::get_id();
  // current() is null outside the runtime, is set while block_on() runs the function, and is null
  // again afterwards, even though the thread stays the same.
  EXPECT_EQ(platform::AsyncRuntime::current(), nullptr);
  const int value = runtime.block_on([&] {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(platform::AsyncRuntime::current(), &runtime);
    return 42;
  });
  EXPECT_EQ(value, 42);
  EXPECT_EQ(platform::AsyncRuntime::current(), nullptr);
}

// --- thread with a chosen stack -------------------------------------------

TEST(StackThread, RunsWithTheRequestedStackAndName) {
  std::size_t stack = 0;
  // Linux keeps 16 bytes for a thread name, including the closing zero. The 25 characters asked
  // for are cut to the first 15, "a-rather-long-t", instead of the name being refused.
  char name[16] = {};
  std::string error;
  // The locals captured by reference are read right after the call, so it has to return only when
  // the thread's function is done.
  ASSERT_TRUE(platform::run_on_thread_with_stack("a-rather-long-thread-name", 8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    // Reads the attributes of the running thread, so the size is what the system really gave and
    // not just what was asked for.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
  }, error)) << error;
  // At least, not exactly, because the system may round the size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "a-rather-long-t");
}

TEST(StackThread, ReportsAThreadThatCannotBeMade) {
  std::string error;
  // Stays false: on failure the function is not run on the caller's thread instead, and the reason
  // is left in error.
  bool ran = false;
  // A stack smaller than the system minimum is refused.
  EXPECT_FALSE(platform::run_on_thread_with_stack("tiny", 16, [&] { ran = true; }, error));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(error.empty());
}

// --- single-instance guard --------------------------------------------------

TEST(SingleInstanceWire, RoundTripsAnyArguments) {
  // No arguments and one empty argument must stay different after decoding. The argument of 3 + 1
  // + 4 = 8 bytes with a zero in the middle shows that lengths, not terminators, mark where an
  // argument ends.
  const std::vector<std::vector<std::string>> cases = {
      {}, {""}, {"/usr/bin/app"}, {"/usr/bin/app", "a b", "quote\"d", std::string("nul\0byte", 8), "ünï"}};
  for (const auto& args : cases) {
    std::vector<std::string> back;
    ASSERT_TRUE(platform::SingleInstanceGuard::decode(platform::SingleInstanceGuard::encode(args), back));
    EXPECT_EQ(back, args);
  }
}

TEST(SingleInstanceWire, RefusesMalformedAndOversizedMessages) {
  // The hand-made cases below take a message to be a 4-byte count, lowest byte first, then a
  // 4-byte length and the bytes for each argument. The case "length past the end" announces 255
  // bytes and brings 3, for 4 + 4 + 3 = 11 bytes in all.
  const std::string good = platform::SingleInstanceGuard::encode({"a", "bc"});
  // Every byte must be accounted for: too few and too many are both refused. The oversized message
  // is well formed, but its argument of 2 MiB is beyond what decode() accepts.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"short count", std::string("\x01\x00", 2)},
      {"missing argument", std::string("\x01\x00\x00\x00", 4)},
      {"length past the end", std::string("\x01\x00\x00\x00\xff\x00\x00\x00" "abc", 11)},
      {"trailing bytes", good + "x"},
      {"truncated", good.substr(0, good.size() - 1)},
      {"huge count", std::string("\xff\xff\xff\xff", 4)},
      {"oversized", platform::SingleInstanceGuard::encode({std::string(2 << 20, 'x')})},
  };
  for (const auto& [name, bytes] : cases) {
    std::vector<std::string> args;
    EXPECT_FALSE(platform::SingleInstanceGuard::decode(bytes, args)) << name;
  }
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_dir("single-instance-test");
    // The guards put their sockets below this folder, so the tests stay clear of those in the
    // user's real session. It has to be set before a guard works out its path.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a leftover that cannot be deleted does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
};

TEST_F(SingleInstance, SecondStartHandsItsArgumentsToTheFirst) {
  platform::AsyncRuntime runtime(2);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<std::string>> received;
  std::string seen_cwd;
  platform::SingleInstanceGuard first("org.example.guard-test");
  EXPECT_EQ(first.socket_path(), dir_ / "org.example.guard-test.sock");
  // The callback runs on a worker of the runtime, hence the mutex around what it stores and the
  // condition variable to announce it.
  ASSERT_EQ(first.start({"first"}, runtime, [&](const std::vector<std::string>& args, const std::string& cwd) {
    std::lock_guard lock(m);
    received.push_back(args);
    seen_cwd = cwd;
    cv.notify_all();
  }), platform::SingleInstanceGuard::Outcome::kListening);

  platform::SingleInstanceGuard second("org.example.guard-test");
  // A null callback will do here, because this guard hands over and never listens.
  EXPECT_EQ(second.start({"/bin/app", "--flag", "two words"}, runtime, nullptr),
            platform::SingleInstanceGuard::Outcome::kHandedOver);
  // The second start may return before the first guard's callback has run, so the test waits for
  // it.
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return received.size() == 1; }));
  EXPECT_EQ(received[0], (std::vector<std::string>{"/bin/app", "--flag", "two words"}));
  // The working directory travels with the arguments. Both guards live in this process, so it is
  // this process's own.
  EXPECT_EQ(seen_cwd, std::filesystem::current_path().string());
}

TEST_F(SingleInstance, AHandOverAloneNeverTakesThePlace) {
  platform::AsyncRuntime runtime(2);
  std::atomic<int> calls{0};
  // Handing over works on a const guard: it looks for a listener and reports kNobody if there is
  // none, without creating a socket.
  const platform::SingleInstanceGuard early("org.example.early");
  EXPECT_EQ(early.hand_over({"x"}), platform::SingleInstanceGuard::Outcome::kNobody);
  EXPECT_FALSE(std::filesystem::exists(early.socket_path())) << "a hand-over alone must not listen";

  platform::SingleInstanceGuard first("org.example.early");
  ASSERT_EQ(first.start({}, runtime, [&](const auto& args, const auto&) {
    if (args == std::vector<std::string>{"/bin/app", "--toggle"}) ++calls;
  }), platform::SingleInstanceGuard::Outcome::kListening);
  EXPECT_EQ(early.hand_over({"/bin/app", "--toggle"}), platform::SingleInstanceGuard::Outcome::kHandedOver);
  // Waits up to 1000 times 5 ms, five seconds, for the callback on the worker.
  for (int i = 0; i < 1000 && calls == 0; ++i) g_usleep(5000);
  EXPECT_EQ(calls, 1);
}

TEST_F(SingleInstance, LaunchesAtOnceLeaveExactlyOneListening) {
  // Without a lock around finding nobody and taking the place, about every
  // other round ends with two listeners (or one unlinking the other's socket).
  constexpr int kRounds = 10;
  // Enough starts to collide, and each must end in one of the two expected outcomes.
  constexpr int kLaunches = 4;
  for (int round = 0; round < kRounds; ++round) {
    platform::AsyncRuntime runtime(2);  // the round's one listener never ends
    // A new id gives each round its own socket, since the listener of the round before may still
    // be there.
    const std::string id = "org.example.at-once-" + std::to_string(round);
    // The guards live until the end of the round, so the one that listens is not destroyed while
    // others are still starting.
    std::vector<std::unique_ptr<platform::SingleInstanceGuard>> guards;
    for (int i = 0; i < kLaunches; ++i) guards.push_back(std::make_unique<platform::SingleInstanceGuard>(id));
    std::atomic<int> ready{0}, listening{0}, handed_over{0};
    std::vector<std::thread> launches;
    for (auto& guard : guards) {
      launches.emplace_back([&, g = guard.get()] {
        // Each thread reports in and spins until all four have, so the starts fall as close
        // together as possible.
        ++ready;
        while (ready < kLaunches) std::this_thread::yield();
        const auto outcome = g->start({"launch"}, runtime, nullptr);
        if (outcome == platform::SingleInstanceGuard::Outcome::kListening) ++listening;
        if (outcome == platform::SingleInstanceGuard::Outcome::kHandedOver) ++handed_over;
      });
    }
    for (auto& launch : launches) launch.join();
    EXPECT_EQ(listening, 1) << "round " << round;
    // One listener and three hand-overs make up all four launches, so none ended unguarded or
    // without an answer.
    EXPECT_EQ(handed_over, kLaunches - 1) << "round " << round;
  }
}

TEST_F(SingleInstance, GarbageFromAPeerIsDroppedAndTheGuardKeepsListening) {
  platform::AsyncRuntime runtime(2);
  std::atomic<int> calls{0};
  platform::SingleInstanceGuard first("org.example.garbage");
  ASSERT_EQ(first.start({}, runtime, [&](const auto&, const auto&) { ++calls; }),
            platform::SingleInstanceGuard::Outcome::kListening);
  {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, first.socket_path().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The first four bytes read as an impossibly large argument count. The size sent includes the
    // literal's closing zero.
    const char junk[] = "\xff\xff\xff\xffnot a hand-over";
    ASSERT_GT(send(fd, junk, sizeof junk, 0), 0);
    // Closes only the sending side, which marks the end of the message while the acknowledgement
    // could still be received.
    shutdown(fd, SHUT_WR);
    char ack = 0;
    // A result of 0 means the guard closed the connection without sending a byte.
    EXPECT_EQ(recv(fd, &ack, 1, 0), 0) << "no acknowledgement for garbage";
    close(fd);
  }
  platform::SingleInstanceGuard second("org.example.garbage");
  EXPECT_EQ(second.start({"x"}, runtime, nullptr), platform::SingleInstanceGuard::Outcome::kHandedOver);
  for (int i = 0; i < 1000 && calls == 0; ++i) g_usleep(5000);
  // Exactly one call, from the proper hand-over: the garbage did not reach the callback.
  EXPECT_EQ(calls, 1);
}

TEST_F(SingleInstance, AStaleSocketIsReplacedAndAnUnusablePathMeansNoGuard) {
  platform::AsyncRuntime runtime(2);
  const auto path = platform::SingleInstanceGuard::socket_path_for("org.example.stale");
  {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    // Binding creates the socket file, and closing the descriptor does not remove it. A later
    // connect finds the file but no listener, as after a crash.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);  // left behind, nobody listening
  }
  platform::SingleInstanceGuard guard("org.example.stale");
  EXPECT_EQ(guard.start({}, runtime, nullptr), platform::SingleInstanceGuard::Outcome::kListening);

  // A Unix socket address holds 108 bytes of path on Linux, so an id of 200 characters cannot be
  // bound.
  platform::SingleInstanceGuard too_long(std::string(200, 'x'));
  EXPECT_EQ(too_long.start({}, runtime, nullptr), platform::SingleInstanceGuard::Outcome::kUnguarded);

  // The folder does not exist, so no socket can be made in it. The outcome is again kUnguarded and
  // not an exception.
  setenv("XDG_RUNTIME_DIR", (dir_ / "missing-folder").c_str(), 1);
  platform::SingleInstanceGuard nowhere("org.example.nowhere");
  EXPECT_EQ(nowhere.start({}, runtime, nullptr), platform::SingleInstanceGuard::Outcome::kUnguarded);
}

TEST_F(SingleInstance, AnInstanceThatNeverAnswersDoesNotHangTheNextLaunch) {
  platform::AsyncRuntime runtime(2);
  const auto path = platform::SingleInstanceGuard::socket_path_for("org.example.silent");
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections into the backlog without an accept, so the guard connects and
  // is then left waiting for an acknowledgement.
  ASSERT_EQ(listen(fd, 4), 0);  // listening, never accepting, never answering
  platform::SingleInstanceGuard guard("org.example.silent");
  // kNoAnswer differs from kNobody: someone holds the socket, so the guard gives up after a while
  // and does not take the place over.
  EXPECT_EQ(guard.start({"x"}, runtime, nullptr), platform::SingleInstanceGuard::Outcome::kNoAnswer);
  close(fd);
}

TEST_F(SingleInstance, SlowPeersAreServedBesideOthersAndDroppedAtTheirDeadline) {
  // Two workers against three slow peers: if each peer held a worker, the proper hand-over below
  // would never be served.
  platform::AsyncRuntime runtime(2);
  std::atomic<int> calls{0};
  platform::SingleInstanceGuard first("org.example.slow");
  ASSERT_EQ(first.start({}, runtime, [&](const auto&, const auto&) { ++calls; }),
            platform::SingleInstanceGuard::Outcome::kListening);
  // Several peers that send a byte now and then and never finish.
  std::vector<int> slow;
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, first.socket_path().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    slow.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread dribble([&] {
    while (!stop) {
      // Once the guard has dropped a peer, sending to it would raise SIGPIPE and end the test
      // process; the flag turns that into an error result.
      for (int fd : slow) send(fd, "\x01", 1, MSG_NOSIGNAL);
      // A byte every 200 ms keeps the connection from looking idle, so a limit on silence alone
      // would not end it. It takes a deadline for the whole message.
      g_usleep(200 * 1000);
    }
  });
  platform::SingleInstanceGuard second("org.example.slow");
  EXPECT_EQ(second.start({"x"}, runtime, nullptr), platform::SingleInstanceGuard::Outcome::kHandedOver);
  for (int i = 0; i < 1000 && calls == 0; ++i) g_usleep(5000);
  EXPECT_EQ(calls, 1);
  // Each slow peer is dropped, unanswered, however long it keeps sending.
  for (int fd : slow) {
    // If a peer is not dropped within 30 seconds, recv fails with a different error and the check
    // below reports it, where a plain recv would hang.
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char ack = 0;
    const auto n = recv(fd, &ack, 1, 0);
    // Closed (reset when bytes were still on their way), never acknowledged.
    EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << " " << std::strerror(errno);
  }
  // The sending thread must be finished before the descriptors are closed, or it could write to a
  // number that has been reused.
  stop = true;
  dribble.join();
  for (int fd : slow) close(fd);
  // Still one: none of the unfinished messages was passed on as a launch.
  EXPECT_EQ(calls, 1);
}

// --- web views ---------------------------------------------------------------

TEST(WebViewHost, NoViewHasNoLabel) {
  EXPECT_EQ(platform::WebViewHost::label_of(nullptr), "");
}

class WebViews : public ::testing::Test {
 protected:
  // Runs once for the suite, since GTK is set up per process. Without a display the suite fails
  // here with a clear reason.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display"; }
};

TEST_F(WebViews, TrayMenuItemsReportTheirIdsAndQuitCallsItsHandler) {
  platform::TrayDescriptor tray;
  tray.menu = {platform::TrayMenuEntry::item("first", "First"), platform::TrayMenuEntry::separator(),
               platform::TrayMenuEntry::item("second", "Second"), platform::TrayMenuEntry::quit()};
  std::vector<std::string> chosen;
  int quits = 0;
  tray.on_menu_event = [&](const std::string& id) { chosen.push_back(id); };
  tray.on_quit = [&] { ++quits; };
  std::string error;
  // Builds the menu without a tray icon, so its items can be tested on a desktop that has no tray.
  GtkMenu* menu = platform::Tray::build_menu(tray, error);
  ASSERT_NE(menu, nullptr) << error;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  std::vector<GtkWidget*> items;
  for (GList* l = children; l; l = l->next) items.push_back(GTK_WIDGET(l->data));
  // Frees the list alone; the widgets in it still belong to the menu.
  g_list_free(children);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "First");
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[2])), "Second");
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[3])), "Quit");
  // Activating from code emits the same signal as a click. Choosing the second item first shows
  // that the id goes with the item and not with the order of the calls.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  EXPECT_EQ(chosen, (std::vector<std::string>{"second", "first"}));
  // Ordinary items leave the quit handler alone; the quit entry has a callback of its own.
  EXPECT_EQ(quits, 0);
  gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
  EXPECT_EQ(quits, 1);
  gtk_widget_destroy(GTK_WIDGET(menu));

  // Creating the whole tray without a tray host still succeeds.
  tray.image = {1, 1, {0, 0, 0, 255}};
  EXPECT_TRUE(platform::Tray::create(tray, error)) << error;
}

TEST_F(WebViews, HooksSeeEveryLoadStartAndFinishAndSchemesAnswer) {
  const auto dir = temp_dir("web-view-test");
  platform::WebViewHost host({dir / "data", dir / "cache", false});
  // Atomic because scheme handlers run outside the main thread.
  std::atomic<int> requests = 0;
  host.register_uri_scheme("testapp", [&](const platform::UriSchemeRequest& request) {
    ++requests;
    if (request.uri.find("/forbidden") != std::string::npos) return platform::UriSchemeResponse{403, {{"Content-Type", "text/plain"}}, "", nullptr};
    return platform::UriSchemeResponse{200, {{"Content-Type", "text/html"}}, "<title>ok</title><p>page</p>", nullptr};
  });
  std::vector<std::pair<std::string, WebKitLoadEvent>> created_and_loads;
  host.on_web_view_created([&](WebKitWebView*, const std::string& label) {
    created_and_loads.emplace_back("created " + label, WEBKIT_LOAD_STARTED);
  });
  std::vector<WebKitLoadEvent> events;
  host.set_page_load_hook([&](WebKitWebView* view, WebKitLoadEvent event) {
    EXPECT_EQ(platform::WebViewHost::label_of(view), "probe");
    events.push_back(event);
  });
  platform::WindowManager windows(host);
  platform::WindowDescriptor d;
  d.label = "probe";
  d.url = "testapp://localhost/index.html";
  // The page loads although its window is not shown, so the tests put nothing on the screen.
  d.visible = false;
  platform::Window* w = windows.create(d);
  ASSERT_TRUE(w);
  // The loop has not been pumped yet, so the callback must have run inside create().
  ASSERT_EQ(created_and_loads.size(), 1u) << "the creation callback runs once, before the first load";
  EXPECT_EQ(created_and_loads[0].first, "created probe");
  std::string duplicate_error;
  // A label can be in use only once: the second create() returns null and gives the reason, and
  // the first window stays as it is.
  EXPECT_EQ(windows.create(d, &duplicate_error), nullptr);
  EXPECT_FALSE(duplicate_error.empty());

  // WebKit also reports when a load is committed. The hook is expected to see just the start and
  // the finish, two events for one load.
  ASSERT_TRUE(pump_until([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<WebKitLoadEvent>{WEBKIT_LOAD_STARTED, WEBKIT_LOAD_FINISHED}));
  // The origin keeps scheme and host and drops the path.
  EXPECT_EQ(platform::WebViewHost::origin_of(w->web_view()), "testapp://localhost");
  // The title reaches the UI process in its own message, which may come after the load's end.
  EXPECT_TRUE(pump_until([&] {
    const char* title = webkit_web_view_get_title(w->web_view());
    return title && std::string(title) == "ok";
  })) << "the page's title never arrived";

  webkit_web_view_reload(w->web_view());
  ASSERT_TRUE(pump_until([&] { return events.size() == 4; }));
  EXPECT_EQ(events[2], WEBKIT_LOAD_STARTED);
  EXPECT_EQ(events[3], WEBKIT_LOAD_FINISHED);
  // One request for the load and one for the reload; at least, because WebKit may ask for more by
  // itself.
  EXPECT_GE(requests, 2);
  w->close();
  // The manager forgets the label as soon as the window is closed, without another turn of the
  // main loop.
  EXPECT_EQ(windows.get("probe"), nullptr);
  std::error_code ignored;  // the network process may still be writing there
  std::filesystem::remove_all(dir, ignored);
}

// The web processes this process has started and that still run.
std::set<pid_t> web_processes() {
  std::set<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    // Entries of /proc that are not plain numbers are not processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // The kernel cuts command names to 15 characters, so WebKitWebProcess appears without its last
    // letter. The read can also fail, when a process ends between the listing and this line.
    if (!std::getline(stat, line) || line.find("(WebKitWebProces)") == std::string::npos) continue;
    // The name itself may contain spaces or brackets, so reading starts after the last closing
    // bracket and the space behind it. For "12 (WebKitWebProces) S 7" that leaves "S 7": state S,
    // parent 7.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    // Web processes of other programs have another parent. A zombie has already ended and is
    // merely waiting to be reaped, so it does not count.
    if (parent == getpid() && state != "Z") found.insert(std::stoi(pid));
  }
  return found;
}

TEST_F(WebViews, ViewsShareOneWebProcessUntilSharingStops) {
  const auto dir = temp_dir("web-view-process-test");
  platform::WebViewHost host({dir / "data", dir / "cache", false});
  host.register_uri_scheme("shared", [](const platform::UriSchemeRequest&) {
    return platform::UriSchemeResponse{200, {{"Content-Type", "text/html"}}, "<p>page</p>", nullptr};
  });
  int finished = 0;
  // Adds 1 for a finished load and 0 for other events.
  host.set_page_load_hook([&](WebKitWebView*, WebKitLoadEvent event) { finished += event == WEBKIT_LOAD_FINISHED; });
  platform::WindowManager windows(host);
  // Processes left over from earlier tests may still be running, so they are noted now and taken
  // out of every later count.
  const std::set<pid_t> before = web_processes();
  const auto open = [&](const std::string& label) {
    platform::WindowDescriptor d;
    d.label = label;
    d.url = "shared://localhost/" + label + ".html";
    d.visible = false;
    ASSERT_TRUE(windows.create(d));
  };
  const auto started = [&] {
    std::set<pid_t> now = web_processes();
    for (pid_t p : before) now.erase(p);
    return now.size();
  };
  open("first");
  open("second");
  // Both pages are loaded before counting, so whatever processes the views need have been started.
  ASSERT_TRUE(pump_until([&] { return finished == 2; }));
  EXPECT_EQ(started(), 1u) << "the views made first share one web process";

  // Affects views made from here on; the first two keep the process they share.
  host.stop_sharing_web_process();
  open("later");
  ASSERT_TRUE(pump_until([&] { return finished == 3; }));
  EXPECT_TRUE(pump_until([&] { return started() == 2u; })) << "a view made later has a process of its own";
  windows.get("later")->close();
  windows.get("second")->close();
  windows.get("first")->close();
  std::error_code ignored;  // the network process may still be writing there
  std::filesystem::remove_all(dir, ignored);
}

TEST_F(WebViews, SchemeHandlersRunBesideTheMainLoopAndSendFilesFromDisk) {
  const auto dir = temp_dir("web-view-file-test");
  const auto page = dir / "page.html";
  {
    std::string html = "<title>from disk</title><p>";
    // The title comes before 2 MiB of filler, so the body has to be streamed in several pieces.
    html.append(2 << 20, 'x');  // more than one read of the stream
    FILE* f = fopen(page.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(html.data(), 1, html.size(), f);
    fclose(f);
  }
  const auto main_thread = std::this_thread::get_id();
  std::atomic<bool> main_loop_turned{false};
  std::atomic<bool> handler_on_main{false};
  std::atomic<bool> saw_main_loop_turn{false};
  platform::WebViewHost host({dir / "data", dir / "cache", false});
  host.register_uri_scheme("fileapp", [&](const platform::UriSchemeRequest&) {
    // Stored for the end of the test, because the handler runs on a thread of its own and the main
    // thread reads the results.
    handler_on_main = std::this_thread::get_id() == main_thread;
    // A slow handler (a large file, a slow disk) must leave the main loop
    // free: wait for it to turn once, and give up after a while if it cannot.
    for (int i = 0; i < 2000 && !main_loop_turned; ++i) g_usleep(5000);
    // The wait above ends after 2000 times 5 ms, ten seconds. On the main thread the timer could
    // not fire in that time, and this would stay false.
    saw_main_loop_turn = main_loop_turned.load();
    // The text body of the response stays empty; the content comes from this descriptor, from
    // offset 0 for the whole size of the file.
    const int fd = open(page.c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(page));
    return platform::UriSchemeResponse{200, {{"Content-Type", "text/html"}}, "",
                                       std::make_shared<platform::FileBody>(fd, 0, size)};
  });
  platform::WindowManager windows(host);
  platform::WindowDescriptor d;
  d.label = "streamed";
  d.url = "fileapp://localhost/page.html";
  d.visible = false;
  platform::Window* w = windows.create(d);
  ASSERT_TRUE(w);
  // Fires once from the main loop after 20 ms and releases the handler. A GLib callback is a plain
  // function, so the lambda captures nothing and gets the flag through its data pointer.
  g_timeout_add(20, [](gpointer flag) {
    static_cast<std::atomic<bool>*>(flag)->store(true);
    return G_SOURCE_REMOVE;
  }, &main_loop_turned);
  // The limit of 20 seconds is longer than the ten the handler may wait, so a blocked main loop is
  // reported by the checks below and not as a missing title.
  ASSERT_TRUE(pump_until([&] {
    const char* title = webkit_web_view_get_title(w->web_view());
    return title && std::string(title) == "from disk";
  }, 20000));
  EXPECT_FALSE(handler_on_main);
  EXPECT_TRUE(saw_main_loop_turn) << "the main loop stood still while the handler worked";
  w->close();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
