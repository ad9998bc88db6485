/*
 * Sends console lines to the installed printer, or to standard output when there is none, and
 * turns the pid -1 into the frontmost application's id.
 */
#include "src/tiler/tiler_environment.h"

#include "platform/windowing/unavailable_window_system.h"

#include <iostream>
#include <mutex>

namespace vormix::tiler {

void printToStandardOutput(std::string_view line) {
  // Static, so callers on different threads share the one lock.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << '\n' << std::flush;
}

void TilerEnvironment::print(std::string_view line) const {
  if (printLine) {
    printLine(line);
  } else {
    printToStandardOutput(line);
  }
}

int32_t TilerEnvironment::resolvePid(int32_t pid) const {
  // Other values pass through without asking the window system.
  if (pid != -1) return pid;
  return windows->frontmost_pid().value_or(-1);
}

std::shared_ptr<TilerEnvironment> environmentWithoutWindowSystem() {
  auto environment = std::make_shared<TilerEnvironment>();
  environment->windows = std::make_shared<platform::UnavailableWindowSystem>();
  return environment;
}

}  // namespace vormix::tiler
