// The tiler against a real X server with a window manager (openbox) and
// two monitors side by side (see run_x11_tests.sh), moving a real client
// window of another process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/windowing/x11/x11_window_system.h"
#include "platform/core/thread_main_queue.h"
#include "src/commands/tiler.h"
#include "src/tiler/native.h"
#include "src/tiler/tileable_window.h"

// Xlib's macros (None, Bool, Status...) clash with other headers: last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace vormix::tiler::testing {
namespace {

using platform::CGSize;

// The test client in a process of its own. Its standard input is ours to
// close: it exits when we do.
class ClientProcess {
 public:
  ClientProcess(const std::string& title, int minW, int minH, int w, int h) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string sizes[] = {std::to_string(minW), std::to_string(minH), std::to_string(w), std::to_string(h)};
    const char* argv[] = {TILER_X11_CLIENT, title.c_str(), sizes[0].c_str(), sizes[1].c_str(), sizes[2].c_str(),
                          sizes[3].c_str(), nullptr};
    if (posix_spawn(&pid, TILER_X11_CLIENT, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdinFd = in[1];
    window = readReadyLine(out[0]);
    close(out[0]);
  }

  ~ClientProcess() {
    if (stdinFd >= 0) close(stdinFd);
    if (pid <= 0) return;
    for (int i = 0; i < 200; ++i) {  // up to 2 s to leave on its own
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  pid_t pid = -1;
  Window window = 0;

 private:
  static Window readReadyLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

struct Frame {
  long x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

class X11Tiler : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = platform::x11::open_x11_window_system();
    if (!system) GTEST_SKIP() << "no X display";
    if (system->screens->screens().size() < 2) GTEST_SKIP() << "needs two monitors: run through run_x11_tests.sh";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    queue = std::make_shared<platform::ThreadMainQueue>();
    auto env = std::make_shared<TilerEnvironment>();
    env->accessibility = system->accessibility;
    env->workspace = system->workspace;
    env->screens = system->screens;
    env->mainQueue = queue.get();
    environment = env;
    installEnvironment(environment);

    client = std::make_unique<ClientProcess>("Tiler test window", 300, 200, 800, 600);
    ASSERT_GT(client->pid, 0);
    ASSERT_NE(client->window, 0u);
    ASSERT_TRUE(eventually([&] { return macos_get_focused_window_pid() == client->pid; }))
        << "the client never became the active window";
  }

  void TearDown() override {
    if (queue) queue->wait_until_idle(std::chrono::seconds(5));
    client.reset();
    if (display) XCloseDisplay(display);
  }

  // Polls `condition` for up to five seconds.
  static bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }

  // The decorations the window manager put around the client.
  std::array<long, 4> extents() {  // left, right, top, bottom
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::array<long, 4> result{0, 0, 0, 0};
    if (XGetWindowProperty(display, client->window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 4) {
      auto* values = reinterpret_cast<long*>(data);
      result = {values[0], values[1], values[2], values[3]};
    }
    if (data) XFree(data);
    return result;
  }

  // The client's outer frame in root coordinates, read straight from X.
  Frame frame() {
    Window root, child;
    int x, y;
    unsigned w, h, border, depth;
    XGetGeometry(display, client->window, &root, &x, &y, &w, &h, &border, &depth);
    XTranslateCoordinates(display, client->window, root, 0, 0, &x, &y, &child);
    const auto e = extents();
    return {x - long(border) - e[0], y - long(border) - e[2], long(w) + 2 * long(border) + e[0] + e[1],
            long(h) + 2 * long(border) + e[2] + e[3]};
  }

  // Tiles through the command body and waits for the window to settle there.
  Frame tileAndWait(const std::string& target, const Frame& expected) {
    auto answer = toggle_window_tile(target, -1);
    EXPECT_TRUE(answer.ok);
    queue->wait_until_idle(std::chrono::seconds(5));
    eventually([&] { return frame() == expected; });
    return frame();
  }

  Display* display = nullptr;
  std::shared_ptr<platform::ThreadMainQueue> queue;
  std::shared_ptr<const TilerEnvironment> environment;
  std::unique_ptr<ClientProcess> client;
};

TEST_F(X11Tiler, ProcessIdCommandsNameTheActiveClientAndThisProcess) {
  auto focused = get_focused_window_pid();
  EXPECT_TRUE(focused.ok);
  EXPECT_EQ(focused.value, client->pid);
  EXPECT_EQ(get_vormix_pid().value, getpid());
}

TEST_F(X11Tiler, ProbeFindsTheMinimumSizeDeclaredToTheWindowManager) {
  auto record = TileableWindow::create(client->pid, environment);
  const auto e = extents();
  const CGSize expected{300.0 + e[0] + e[1], 200.0 + e[2] + e[3]};
  EXPECT_EQ(record->minSize, expected);
  EXPECT_EQ(record->size, expected);
  EXPECT_EQ(record->title, "Tiler test window");
  EXPECT_TRUE(record->screen);
  EXPECT_EQ(frame().width, long(expected.width));
  EXPECT_EQ(frame().height, long(expected.height));
}

TEST_F(X11Tiler, LeftHalfCyclesThroughThreeWidthsAndToggleScreenMovesToTheOtherMonitor) {
  EXPECT_EQ(tileAndWait("left_half", {0, 0, 960, 1080}), (Frame{0, 0, 960, 1080}));
  EXPECT_EQ(tileAndWait("left_half", {0, 0, 1280, 1080}), (Frame{0, 0, 1280, 1080}));  // 1280.006 on whole pixels
  EXPECT_EQ(tileAndWait("left_half", {0, 0, 640, 1080}), (Frame{0, 0, 640, 1080}));    // 639.994
  EXPECT_EQ(tileAndWait("toggle_screen", {1920, 0, 960, 1080}), (Frame{1920, 0, 960, 1080}));
  EXPECT_EQ(tileAndWait("toggle_screen", {0, 0, 960, 1080}), (Frame{0, 0, 960, 1080}));
}

TEST_F(X11Tiler, CentreAndFullscreenOnTheClientsMonitor) {
  EXPECT_EQ(tileAndWait("fullscreen", {0, 0, 1920, 1080}), (Frame{0, 0, 1920, 1080}));
  EXPECT_EQ(tileAndWait("right_half", {960, 0, 960, 1080}), (Frame{960, 0, 960, 1080}));
  EXPECT_EQ(tileAndWait("center", {480, 0, 960, 1080}), (Frame{480, 0, 960, 1080}));
  EXPECT_EQ(tileAndWait("bottom_half", {0, 540, 1920, 540}), (Frame{0, 540, 1920, 540}));
}

TEST_F(X11Tiler, MaximisedWindowIsTiledToo) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = client->window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 2;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  ASSERT_TRUE(eventually([&] { return frame().width == 1920; })) << frame();
  EXPECT_EQ(tileAndWait("left_half", {0, 0, 960, 1080}), (Frame{0, 0, 960, 1080}));
}

}  // namespace
}  // namespace vormix::tiler::testing
