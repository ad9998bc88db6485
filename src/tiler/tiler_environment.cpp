#include "src/tiler/tiler_environment.h"

#include "platform/windowing/unavailable_window_system.h"

#include <iostream>
#include <mutex>

namespace vormix::tiler {

void printToStandardOutput(std::string_view line) {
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
  if (pid != -1) return pid;
  auto frontmost = workspace->frontmostApplication();
  return frontmost ? frontmost->processIdentifier : -1;
}

std::shared_ptr<TilerEnvironment> environmentWithoutWindowSystem() {
  auto none = std::make_shared<platform::UnavailableWindowSystem>();
  auto environment = std::make_shared<TilerEnvironment>();
  environment->accessibility = none;
  environment->workspace = none;
  environment->screens = none;
  return environment;
}

}  // namespace vormix::tiler
