// One tiling request: refresh of the record from the window, the layout,
// the console lines (to a sink that drops them) and the queueing of the
// writes. The writes themselves, and the window manager's reaction to
// them, run between iterations with the timer paused.
//
// BM_TileRequest_Simulated: the in-memory window server.
// BM_TileRequest_X11: a real X server ($DISPLAY) and window manager, on the
// window of a client process of our own (the tests' X client), once the
// window manager has made it the active window, from the call until the
// writes have reached the X server.
// BM_Peer_MoveResize: the floor on the same server, timed the same way: one
// program sending one _NET_MOVERESIZE_WINDOW for the same window, until a
// round trip of another connection; the window manager applies each move
// with the timer paused.
// bench/tiler_window_managers.sh runs the last two under each window manager.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/doubles/simulated_window_server.h"
#include "platform/windowing/x11/x11_window_system.h"
#include "tests/doubles/simulated_main_queue.h"
#include "src/tiler/tiler.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

extern char** environ;

namespace {

using vormix::tiler::Tiler;
using vormix::tiler::TilerEnvironment;

const char* const kTargets[] = {"left_half", "right_half", "top_half", "bottom_half", "fullscreen", "center"};

void runRequests(benchmark::State& state, Tiler& tiler, int32_t pid, platform::SimulatedMainQueue& queue,
                 const std::function<void()>& settle) {
  const std::vector<std::string> targets(std::begin(kTargets), std::end(kTargets));
  tiler.toggleWindowTile(targets[0], pid);  // the record's creation is not measured
  queue.advance(1);
  settle();
  std::size_t i = 0;
  for (auto _ : state) {
    tiler.toggleWindowTile(targets[i++ % targets.size()], pid);
    state.PauseTiming();
    queue.advance(1);
    settle();
    state.ResumeTiming();
  }
}

std::shared_ptr<TilerEnvironment> quietEnvironment(platform::MainQueue& queue) {
  auto env = std::make_shared<TilerEnvironment>();
  env->mainQueue = &queue;
  env->printLine = [](std::string_view line) { benchmark::DoNotOptimize(line.data()); };
  return env;
}

void BM_TileRequest_Simulated(benchmark::State& state) {
  auto queue = std::make_shared<platform::SimulatedMainQueue>();
  auto server = std::make_shared<platform::sim::SimulatedWindowServer>();
  server->set_screens({platform::NSScreen("left", {{0, 0}, {1920, 1080}}),
                       platform::NSScreen("right", {{1920, 0}, {1920, 1080}})});
  platform::sim::SimulatedWindow window;
  window.pid = 100;
  window.min_size = {300, 200};
  server->add_window(window);
  auto env = quietEnvironment(*queue);
  env->windows = server;
  Tiler tiler(env);
  runRequests(state, tiler, 100, *queue, [&] { server->clear_writes(); });
}
BENCHMARK(BM_TileRequest_Simulated);

#ifdef TILER_X11_CLIENT
// The test client, alive as long as its standard input stays open.
struct Client {
  Client() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* argv[] = {TILER_X11_CLIENT, "Benchmark window", "300", "200", "800", "600", nullptr};
    if (posix_spawn(&pid, TILER_X11_CLIENT, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input = in[1];
    char line[64] = {};
    FILE* from = fdopen(out[0], "r");
    ready = from && std::fgets(line, sizeof line, from) && std::string(line).rfind("ready ", 0) == 0;
    if (ready) window = static_cast<uint32_t>(std::strtoul(line + 6, nullptr, 10));
    ready = ready && becomesActive();
    if (from) std::fclose(from);
  }
  ~Client() {
    if (input >= 0) close(input);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  // The window manager has made the window the active one, as a window is
  // when the user tiles it; up to ten seconds.
  bool becomesActive() const {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    xcb_ewmh_connection_t ewmh{};
    bool active = false;
    if (!xcb_connection_has_error(connection) &&
        xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) {
      for (int i = 0; i < 1000 && !active; ++i) {
        xcb_window_t current = XCB_NONE;
        active = xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, screen), &current,
                                                  nullptr) && current == window;
        if (!active) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      xcb_ewmh_connection_wipe(&ewmh);
    }
    xcb_disconnect(connection);
    return active;
  }

  pid_t pid = -1;
  int input = -1;
  bool ready = false;
  uint32_t window = 0;  // its first window
};

void BM_TileRequest_X11(benchmark::State& state) {
  auto system = platform::x11::open_x11_window_system();
  if (!system) {
    state.SkipWithError("no X display");
    return;
  }
  Client client;
  if (!client.ready) {
    state.SkipWithError("the X client did not start");
    return;
  }
  auto queue = std::make_shared<platform::SimulatedMainQueue>();
  auto env = quietEnvironment(*queue);
  env->windows = system;
  Tiler tiler(env);
  // Between requests: let the window manager apply the writes (a read
  // waits for that), so that the measured refresh does not wait for it,
  // and finish drawing its frame, as the peer does.
  auto settle = [&] {
    if (auto window = system->focused_window(client.pid)) system->size(*window);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  // Measured: the request and its writes, until the X server has them (a
  // round trip of a connection of our own). The window manager's reaction
  // runs with the timer paused, as the peer does not wait for it either.
  xcb_connection_t* own_connection = xcb_connect(nullptr, nullptr);
  const std::vector<std::string> targets(std::begin(kTargets), std::end(kTargets));
  tiler.toggleWindowTile(targets[0], client.pid);  // the record's creation is not measured
  queue->advance(1);
  settle();
  std::size_t i = 0;
  for (auto _ : state) {
    tiler.toggleWindowTile(targets[i++ % targets.size()], client.pid);
    queue->advance(1);
    std::free(xcb_get_input_focus_reply(own_connection, xcb_get_input_focus(own_connection), nullptr));
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  xcb_disconnect(own_connection);
}
// A fixed count, as the peer: each request waits for the window manager untimed.
BENCHMARK(BM_TileRequest_X11)->Iterations(500)->Unit(benchmark::kMicrosecond);

// Waits, for up to 100 ms, for the window's configure notice that shows
// `width`: the window manager has applied a move asked of it.
void awaitWidth(xcb_connection_t* connection, xcb_window_t window, uint16_t width) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const auto* notice = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      const bool shown = (event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && notice->window == window &&
                         notice->width == width;
      std::free(event);
      if (shown) return;
    }
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&fd, 1, 10);
  }
}

void BM_Peer_MoveResize(benchmark::State& state) {
  Client client;
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  xcb_ewmh_connection_t ewmh{};
  if (!client.ready || xcb_connection_has_error(connection) ||
      !xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) {
    state.SkipWithError("no X display or client");
    xcb_disconnect(connection);
    return;
  }
  const xcb_window_t window = client.window;
  const uint32_t notices = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &notices);
  // Timed as the tiling request is: until a round trip of another
  // connection, with the window manager at rest when the move is sent.
  xcb_connection_t* own_connection = xcb_connect(nullptr, nullptr);
  // Frames as large as the tiler's halves, the width changing each time.
  const uint16_t widths[] = {900, 1800}, heights[] = {1000, 500};
  std::size_t i = 0;
  for (auto _ : state) {
    const uint16_t width = widths[i % 2], height = heights[i % 2];
    ++i;
    xcb_ewmh_request_moveresize_window(
        &ewmh, screen, window, XCB_GRAVITY_NORTH_WEST, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
        static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y |
                                                            XCB_EWMH_MOVERESIZE_WINDOW_WIDTH |
                                                            XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT),
        0, 0, width, height);
    xcb_flush(connection);
    std::free(xcb_get_input_focus_reply(own_connection, xcb_get_input_focus(own_connection), nullptr));
    state.PauseTiming();
    awaitWidth(connection, window, width);
    // The window manager may still draw its frame after the notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
  }
  xcb_disconnect(own_connection);
  xcb_ewmh_connection_wipe(&ewmh);
  xcb_disconnect(connection);
}
// A fixed count: each move waits for the window manager untimed.
BENCHMARK(BM_Peer_MoveResize)->Iterations(500)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
