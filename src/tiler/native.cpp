/*
 * Holds the process-wide pair of window environment and tiler, and answers the module's entry
 * calls from it. One mutex guards the pair; callers copy a shared pointer out under the lock and
 * work after releasing it, so a replacement does not destroy an object still in use.
 */
#include "src/tiler/native.h"

#include <mutex>

#include "src/tiler/tiler.h"

namespace vormix::tiler {

namespace {

struct Module {
  std::shared_ptr<const TilerEnvironment> environment;
  std::shared_ptr<Tiler> tiler;
};

std::mutex moduleMutex;

// Call with moduleMutex held, since the returned reference is to the shared pair itself.
Module& module() {
  static Module instance{environmentWithoutWindowSystem(), nullptr};
  return instance;
}

// The process-wide tiler, made with its empty list on first use.
std::shared_ptr<Tiler> sharedTiler() {
  std::lock_guard lock(moduleMutex);
  Module& m = module();
  if (!m.tiler) m.tiler = std::make_shared<Tiler>(m.environment);
  return m.tiler;
}

}  // namespace

void installEnvironment(std::shared_ptr<const TilerEnvironment> environment) {
  std::lock_guard lock(moduleMutex);
  // Dropping the tiler makes the next tiling request build a new one on this environment.
  module() = Module{std::move(environment), nullptr};
}

std::shared_ptr<const TilerEnvironment> currentEnvironment() {
  std::lock_guard lock(moduleMutex);
  return module().environment;
}

int32_t macos_get_focused_window_pid() { return currentEnvironment()->resolvePid(-1); }

int32_t macos_get_vormix_pid() { return currentEnvironment()->workspace->currentApplication().processIdentifier; }

bool macos_toggle_window_tile(const std::string& target, int32_t target_pid) {
  sharedTiler()->toggleWindowTile(target, target_pid);
  return true;
}

}  // namespace vormix::tiler
