// What the tiler works with: the window system, the main queue that runs
// window writes, and where its console lines go. The one holder of these for
// a tiler and its records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/main_queue.h"
#include "platform/windowing/window_system.h"

namespace vormix::tiler {

struct TilerEnvironment {
  std::shared_ptr<platform::WindowSystem> windows;
  // Borrowed: it outlives the tiler (the application's main queue, or a
  // test's). Absent: window writes are dropped.
  platform::MainQueue* mainQueue = nullptr;
  // One console line, without its line feed. Empty: standard output.
  std::function<void(std::string_view)> printLine;

  void print(std::string_view line) const;
  // `pid`, or for -1 the frontmost application's id (-1 when there is none).
  int32_t resolvePid(int32_t pid) const;
};

// The environment of a desktop whose window system cannot be reached: no
// window, no screen, no frontmost application; no main queue yet.
std::shared_ptr<TilerEnvironment> environmentWithoutWindowSystem();

// Writes one line to standard output, whole, even when threads race.
void printToStandardOutput(std::string_view line);

}  // namespace vormix::tiler
