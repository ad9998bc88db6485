// The tiler against a real X server with a window manager and two monitors
// (run_x11_tests.sh picks the window manager and puts the monitors side by
// side or one above the other), moving real windows of other processes: a
// client with a declared minimum, a terminal with size increments, a client
// that does not announce its process id, full-screen and minimised windows.
// Every expected frame is the layout's, read back from what the window
// manager did.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windowing/x11/x11_window_system.h"
#include "platform/core/thread_main_queue.h"
#include "src/commands/tiler.h"
#include "src/tiler/tileable_window.h"

// Xlib's macros (None, Bool, Status...) clash with other headers: last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

extern char** environ;

namespace vormix::tiler::testing {
namespace {

using platform::CGSize;

struct Frame {
  long x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

// Polls `condition` for up to twenty seconds: a busy machine can keep the
// window manager from acting for seconds.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// A program of its own whose standard input is ours to close: it exits when
// we do. Our test client prints "ready <window>"; for another program the
// window is the one that becomes active.
class ClientProcess {
 public:
  ClientProcess(std::vector<std::string> args, Display* display, bool readsReadyLine) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdinFd = in[1];
    if (readsReadyLine) {
      window = readReadyLine(out[0]);
    } else {
      eventually([&] { return (window = clientWindowOf(display, pid)) != 0; });
    }
    close(out[0]);
  }

  ~ClientProcess() {
    if (stdinFd >= 0) close(stdinFd);
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {  // up to 2 s to leave on its own
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  // The managed window whose _NET_WM_PID is `pid`.
  static Window clientWindowOf(Display* display, pid_t pid) {
    Window found = 0;
    for (Window w : windowList(display, DefaultRootWindow(display), "_NET_CLIENT_LIST")) {
      const auto owners = windowList(display, w, "_NET_WM_PID", XA_CARDINAL);
      if (!owners.empty() && static_cast<pid_t>(owners.front()) == pid) found = w;
    }
    return found;
  }

  static std::vector<unsigned long> windowList(Display* display, Window window, const char* property,
                                               Atom type = XA_WINDOW) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> result;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data) {
      auto* values = reinterpret_cast<unsigned long*>(data);
      result.assign(values, values + count);
    }
    if (data) XFree(data);
    return result;
  }

  static Window activeWindow(Display* display) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Window result = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0,
                           1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1) {
      result = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return result;
  }

  pid_t pid = -1;
  Window window = 0;

 private:
  static Window readReadyLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && line.find('\n') == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[64];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    if (line.rfind("ready ", 0) != 0) return 0;
    return static_cast<Window>(std::stoul(line.substr(6)));
  }

  int stdinFd = -1;
};

class X11Tiler : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = platform::x11::open_x11_window_system();
    ASSERT_TRUE(system) << "no X display: run through run_x11_tests.sh";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Windows of earlier clients vanish while we read the client list: an
    // error on one is an empty answer, not the end of the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    readMonitors();
    // Never a silent pass: without two monitors half of what is tested here
    // cannot happen.
    ASSERT_EQ(monitors.size(), 2u) << "needs two monitors: run through run_x11_tests.sh";
    ASSERT_EQ(system->screens().size(), 2u);
    queue = std::make_shared<platform::ThreadMainQueue>();
    auto env = std::make_shared<TilerEnvironment>();
    env->windows = system;
    env->mainQueue = queue.get();
    environment = env;
    installEnvironment(environment);
  }

  void TearDown() override {
    if (queue) queue->wait_until_idle(std::chrono::seconds(30));
    clients.clear();
    if (display) XCloseDisplay(display);
  }

  // Our test client, active once started.
  ClientProcess& startClient(const std::string& title, std::vector<std::string> options = {}, int minW = 300,
                             int minH = 200) {
    std::vector<std::string> args{TILER_X11_CLIENT, title, std::to_string(minW), std::to_string(minH), "800", "600"};
    args.insert(args.end(), options.begin(), options.end());
    // A window manager may leave the focus anywhere once a window is minimised.
    const bool minimises = std::find(options.begin(), options.end(), "--minimised-above") != options.end();
    return addClient(std::make_unique<ClientProcess>(args, display, true), !minimises);
  }

  ClientProcess& addClient(std::unique_ptr<ClientProcess> client, bool active = true) {
    EXPECT_GT(client->pid, 0);
    EXPECT_NE(client->window, 0u);
    if (active) {
      EXPECT_TRUE(becomesActive(client->window)) << "the client never became the active window";
    }
    clients.push_back(std::move(client));
    return *clients.back();
  }

  // The window manager makes a new window the active one; up to twenty
  // seconds. Each half second without it, it is asked to, as a pager asks:
  // the last test's window, closing meanwhile, can hand the focus on after
  // the new window got it.
  bool becomesActive(Window window) {
    for (int i = 0; i < 2000; ++i) {
      if (ClientProcess::activeWindow(display) == window) return true;
      if (i % 50 == 49) activate(window);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // A pager's request (source 2), which window managers follow.
  void activate(Window window) { askWindowManager(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime}); }

  // Monitors in root coordinates, the one the clients open on (the top-left
  // one) first.
  void readMonitors() {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; ++i) monitors.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
    if (info) XRRFreeMonitors(info);
    std::sort(monitors.begin(), monitors.end(),
              [](const Frame& a, const Frame& b) { return a.x + a.y < b.x + b.y; });
  }

  std::array<long, 4> extents(Window window) {  // left, right, top, bottom
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::array<long, 4> result{0, 0, 0, 0};
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 4) {
      auto* values = reinterpret_cast<long*>(data);
      result = {values[0], values[1], values[2], values[3]};
    }
    if (data) XFree(data);
    return result;
  }

  // A client's outer frame in root coordinates, read straight from X.
  Frame frame(Window window) {
    Window root, child;
    int x, y;
    unsigned w, h, border, depth;
    if (!XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth)) return {};
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    const auto e = extents(window);
    return {x - long(border) - e[0], y - long(border) - e[2], long(w) + 2 * long(border) + e[0] + e[1],
            long(h) + 2 * long(border) + e[2] + e[3]};
  }

  // A frame given relative to a monitor, in root coordinates.
  static Frame on(const Frame& monitor, long x, long y, long w, long h) { return {monitor.x + x, monitor.y + y, w, h}; }

  void tile(const std::string& target, int32_t pid = -1) {
    EXPECT_TRUE(toggle_window_tile(target, pid).ok);
    queue->wait_until_idle(std::chrono::seconds(30));
  }

  // Tiles the active window and waits for it to settle at `expected`.
  Frame tileAndWait(Window window, const std::string& target, const Frame& expected, int32_t pid = -1) {
    tile(target, pid);
    eventually([&] { return frame(window) == expected; });
    return frame(window);
  }

  bool hasState(Window window, const char* state) {
    const auto states = ClientProcess::windowList(display, window, "_NET_WM_STATE", XA_ATOM);
    return std::find(states.begin(), states.end(), XInternAtom(display, state, False)) != states.end();
  }

  void sendState(Window window, long action, const char* first, const char* second = nullptr) {
    askWindowManager(window, "_NET_WM_STATE",
                     {action, static_cast<long>(XInternAtom(display, first, False)),
                      second ? static_cast<long>(XInternAtom(display, second, False)) : 0, 2});
  }

  // A client message about `window` to the window manager, as EWMH asks.
  void askWindowManager(Window window, const char* type, std::array<long, 4> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
  }


  Display* display = nullptr;
  std::vector<Frame> monitors;
  std::shared_ptr<platform::ThreadMainQueue> queue;
  std::shared_ptr<const TilerEnvironment> environment;
  std::vector<std::unique_ptr<ClientProcess>> clients;
};

TEST_F(X11Tiler, ProcessIdCommandsNameTheActiveClientAndThisProcess) {
  auto& client = startClient("Tiler test window");
  auto focused = get_focused_window_pid();
  EXPECT_TRUE(focused.ok);
  EXPECT_EQ(focused.value, client.pid);
  EXPECT_EQ(get_vormix_pid().value, getpid());
}

TEST_F(X11Tiler, ProbeFindsTheMinimumSizeTheWindowDeclaresAndGivesTheSizeBack) {
  auto& client = startClient("Tiler test window", {}, 700, 500);
  const Frame before = frame(client.window);
  auto record = TileableWindow::create(client.pid, environment);
  const auto e = extents(client.window);
  const CGSize expected{700.0 + e[0] + e[1], 500.0 + e[2] + e[3]};
  EXPECT_EQ(record->minSize, expected);
  EXPECT_EQ(record->size, (CGSize{double(before.width), double(before.height)}));
  EXPECT_TRUE(eventually([&] { return frame(client.window) == before; })) << frame(client.window) << " was " << before;
  EXPECT_EQ(record->title, "Tiler test window");
  EXPECT_TRUE(record->screen);
}

// A busy machine can keep the window manager from acting for a moment: the
// probe still reads the window as the window manager left it, not its old
// size. Here the window manager is held still for 0.8 s.
TEST_F(X11Tiler, ProbeWaitsForAWindowManagerThatIsSlowToAct) {
  auto& client = startClient("Tiler test window", {}, 700, 500);
  const char* wm = std::getenv("WITH_X_WM_PID");
  ASSERT_NE(wm, nullptr) << "run through run_x11_tests.sh";
  const pid_t wmPid = std::atoi(wm);
  ASSERT_EQ(kill(wmPid, SIGSTOP), 0);
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    kill(wmPid, SIGCONT);
  });
  auto record = TileableWindow::create(client.pid, environment);
  resume.join();
  const auto e = extents(client.window);
  const CGSize expected{700.0 + e[0] + e[1], 500.0 + e[2] + e[3]};
  EXPECT_EQ(record->minSize, expected);
}

// A first "center" centres the window at the size it had, not at the
// minimum the probe found on the way.
TEST_F(X11Tiler, AFirstCenterKeepsTheWindowsSize) {
  const Window w = startClient("Tiler test window").window;
  const Frame before = frame(w);
  ASSERT_GT(before.width, 300);
  const Frame& home = monitors[0];
  tile("center");
  // Half a pixel of the centre may round either way.
  auto centred = [&](const Frame& f) {
    return f.width == before.width && f.height == before.height &&
           std::abs(2 * (f.x - home.x) - (1920 - f.width)) <= 1 && std::abs(2 * (f.y - home.y) - (1080 - f.height)) <= 1;
  };
  EXPECT_TRUE(eventually([&] { return centred(frame(w)); })) << frame(w) << " was " << before;
}

TEST_F(X11Tiler, HalvesCycleThroughThreeSizesAndToggleScreenMovesToTheOtherMonitor) {
  const Window w = startClient("Tiler test window").window;
  const Frame& home = monitors[0];
  const Frame& other = monitors[1];
  const Frame cycle[] = {on(home, 0, 0, 960, 1080), on(home, 0, 0, 1280, 1080),  // 1280.006 on whole pixels
                         on(home, 0, 0, 640, 1080)};                             // 639.994
  for (const Frame& expected : cycle) EXPECT_EQ(tileAndWait(w, "left_half", expected), expected);
  EXPECT_EQ(tileAndWait(w, "left_half", on(home, 0, 0, 960, 1080)), on(home, 0, 0, 960, 1080));
  EXPECT_EQ(tileAndWait(w, "toggle_screen", on(other, 0, 0, 960, 1080)), on(other, 0, 0, 960, 1080));
  EXPECT_EQ(tileAndWait(w, "toggle_screen", on(home, 0, 0, 960, 1080)), on(home, 0, 0, 960, 1080));
  EXPECT_EQ(tileAndWait(w, "top_half", on(home, 0, 0, 1920, 540)), on(home, 0, 0, 1920, 540));
  EXPECT_EQ(tileAndWait(w, "top_half", on(home, 0, 0, 1920, 720)), on(home, 0, 0, 1920, 720));
}

TEST_F(X11Tiler, EveryTargetLandsOnTheClientsMonitor) {
  const Window w = startClient("Tiler test window").window;
  const Frame& home = monitors[0];
  const struct {
    const char* target;
    Frame expected;
  } steps[] = {
      {"fullscreen", on(home, 0, 0, 1920, 1080)}, {"right_half", on(home, 960, 0, 960, 1080)},
      {"center", on(home, 480, 0, 960, 1080)},    {"bottom_half", on(home, 0, 540, 1920, 540)},
      {"left_half", on(home, 0, 0, 960, 1080)},   {"center", on(home, 480, 0, 960, 1080)},
  };
  for (const auto& step : steps) EXPECT_EQ(tileAndWait(w, step.target, step.expected), step.expected) << step.target;
}

// What the tiler read of a window stays true only until the window changes:
// a window that another program resized or moved since the last request is
// laid out from where it is now.
TEST_F(X11Tiler, AWindowAnotherProgramChangedIsReadAnew) {
  const Window w = startClient("Tiler test window").window;
  const Frame& home = monitors[0];
  const Frame& other = monitors[1];
  EXPECT_EQ(tileAndWait(w, "left_half", on(home, 0, 0, 960, 1080)), on(home, 0, 0, 960, 1080));

  XResizeWindow(display, w, 700, 500);
  XFlush(display);
  const auto e = extents(w);
  const long width = 700 + e[0] + e[1], height = 500 + e[2] + e[3];
  ASSERT_TRUE(eventually([&] { return frame(w).width == width && frame(w).height == height; })) << frame(w);
  tile("center");
  auto centred = [&](const Frame& f) {
    return f.width == width && f.height == height && std::abs(2 * (f.x - home.x) - (1920 - f.width)) <= 1 &&
           std::abs(2 * (f.y - home.y) - (1080 - f.height)) <= 1;
  };
  EXPECT_TRUE(eventually([&] { return centred(frame(w)); })) << frame(w);

  XMoveWindow(display, w, static_cast<int>(other.x + 100), static_cast<int>(other.y + 100));
  XFlush(display);
  ASSERT_TRUE(eventually([&] { return frame(w).x >= other.x && frame(w).y >= other.y; })) << frame(w);
  EXPECT_EQ(tileAndWait(w, "fullscreen", on(other, 0, 0, 1920, 1080)), on(other, 0, 0, 1920, 1080));
}

TEST_F(X11Tiler, TheMinimumSizeHoldsInAHalf) {
  const Window w = startClient("Wide window", {}, 1200, 300).window;
  const Frame& home = monitors[0];
  const auto e = extents(w);
  const Frame expected = on(home, 0, 0, 1200 + e[0] + e[1], 1080);
  EXPECT_EQ(tileAndWait(w, "left_half", expected), expected);
}

TEST_F(X11Tiler, MaximisedAndFullScreenWindowsLeaveThatStateAndLandExactly) {
  const Window w = startClient("Tiler test window").window;
  const Frame& home = monitors[0];
  sendState(w, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  ASSERT_TRUE(eventually([&] { return frame(w).width >= 1920 && hasState(w, "_NET_WM_STATE_MAXIMIZED_HORZ"); }))
      << frame(w);
  EXPECT_EQ(tileAndWait(w, "left_half", on(home, 0, 0, 960, 1080)), on(home, 0, 0, 960, 1080));

  sendState(w, 1, "_NET_WM_STATE_FULLSCREEN");
  ASSERT_TRUE(eventually([&] { return frame(w).width >= 1920 && hasState(w, "_NET_WM_STATE_FULLSCREEN"); }))
      << frame(w);
  EXPECT_EQ(tileAndWait(w, "right_half", on(home, 960, 0, 960, 1080)), on(home, 960, 0, 960, 1080));
}

TEST_F(X11Tiler, AClientWithoutItsProcessIdIsFoundThroughTheServer) {
  auto& client = startClient("No pid window", {"--no-pid"});
  const Frame& home = monitors[0];
  auto focused = get_focused_window_pid();
  EXPECT_TRUE(focused.ok);
  EXPECT_EQ(focused.value, client.pid);
  EXPECT_EQ(tileAndWait(client.window, "right_half", on(home, 960, 0, 960, 1080)), on(home, 960, 0, 960, 1080));
}

TEST_F(X11Tiler, TheVisibleWindowOfAProcessMovesNotItsMinimisedOne) {
  auto& owner = startClient("Two windows", {"--minimised-above"});
  const Window visible = owner.window;
  const pid_t ownerPid = owner.pid;
  const Frame before = frame(visible);
  startClient("Bystander");  // another process is active now
  const Frame& home = monitors[0];
  EXPECT_EQ(tileAndWait(visible, "left_half", on(home, 0, 0, 960, 1080), ownerPid), on(home, 0, 0, 960, 1080))
      << "was " << before;
}

TEST_F(X11Tiler, ATerminalWithSizeIncrementsFillsItsHalfToWithinOneStep) {
  auto& terminal = addClient(std::make_unique<ClientProcess>(
      std::vector<std::string>{"xterm", "-geometry", "80x24+50+50", "-e", "cat"}, display, false));
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, terminal.window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PResizeInc);
  const long stepW = hints.width_inc, stepH = hints.height_inc;
  ASSERT_GT(stepW, 1);
  const Frame& home = monitors[0];
  const struct {
    const char* target;
    Frame place;
  } steps[] = {{"left_half", on(home, 0, 0, 960, 1080)},
               {"right_half", on(home, 960, 0, 960, 1080)},
               {"bottom_half", on(home, 0, 540, 1920, 540)}};
  for (const auto& step : steps) {
    tile(step.target);
    const Frame& p = step.place;
    auto fills = [&](const Frame& f) {
      return f.x == p.x && f.y == p.y && f.width <= p.width && f.width > p.width - stepW && f.height <= p.height &&
             f.height > p.height - stepH;
    };
    EXPECT_TRUE(eventually([&] { return fills(frame(terminal.window)); }))
        << step.target << ": " << frame(terminal.window) << " in " << p << " with steps " << stepW << "x" << stepH;
  }
}

}  // namespace
}  // namespace vormix::tiler::testing
