// A tiler over the simulated window server: a hand-run main queue whose
// clock also stamps the server's writes, and the console lines captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/doubles/simulated_window_server.h"
#include "tests/doubles/simulated_main_queue.h"
#include "src/tiler/tileable_window.h"
#include "src/tiler/tiler.h"
#include "src/tiler/tiler_environment.h"

namespace vormix::tiler::testing {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::NSScreen;

inline CGRect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

// A scripted window; `tweak` sets the odd behaviours.
inline platform::sim::SimulatedWindow simWindow(int32_t pid, std::optional<std::string> title = "Window",
                                                CGPoint position = {}, CGSize size = {800, 600},
                                                CGSize minSize = {1, 1},
                                                const std::function<void(platform::sim::SimulatedWindow&)>& tweak = {}) {
  platform::sim::SimulatedWindow w;
  w.pid = pid;
  w.title = std::move(title);
  w.position = position;
  w.size = size;
  w.min_size = minSize;
  if (tweak) tweak(w);
  return w;
}

class SimTiler : public ::testing::Test {
 protected:
  SimTiler() {
    queue = std::make_shared<platform::SimulatedMainQueue>();
    server = std::make_shared<platform::sim::SimulatedWindowServer>([q = queue.get()] { return q->now(); });
    auto env = std::make_shared<TilerEnvironment>();
    env->windows = server;
    env->mainQueue = queue.get();
    env->printLine = [this](std::string_view line) {
      std::lock_guard lock(linesMutex);
      lines.emplace_back(line);
    };
    environment = env;
  }

  // Console lines printed so far, then forgotten.
  std::vector<std::string> takeLines() {
    std::lock_guard lock(linesMutex);
    return std::exchange(lines, {});
  }

  // One tiling request.
  bool request(Tiler& tiler, const std::string& target, int32_t pid) { return tiler.toggleWindowTile(target, pid); }

  // A record with a screen, size and minimum size set by hand.
  std::shared_ptr<TileableWindow> recordOn(const NSScreen& screen, std::optional<CGSize> size,
                                           std::optional<CGSize> minSize) {
    auto record = TileableWindow::blank(7, environment);
    record->screen = screen;
    record->size = size;
    record->minSize = minSize;
    return record;
  }

  std::shared_ptr<platform::SimulatedMainQueue> queue;
  std::shared_ptr<platform::sim::SimulatedWindowServer> server;
  std::shared_ptr<const TilerEnvironment> environment;
  std::mutex linesMutex;
  std::vector<std::string> lines;
};

}  // namespace vormix::tiler::testing
