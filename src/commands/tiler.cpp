/*
 * Keeps one environment and one lazily made Tiler for the process behind a mutex, and answers the
 * tiling commands from them. Installing an environment drops the current tiler, so the next toggle
 * builds one on the new environment. Requests copy a shared pointer under the lock and work after
 * releasing it, so an installation in between does not destroy what they are using.
 */
#include "src/commands/tiler.h"

#include <mutex>

#include "platform/windowing/x11/x11_window_system.h"
#include "src/tiler/tiler.h"

namespace vormix::tiler {

namespace {

// The installed environment and the one record list every request shares.
struct Module {
  std::shared_ptr<const TilerEnvironment> environment;
  // Null until the first toggle, and again after each installation.
  std::shared_ptr<Tiler> tiler;
};

// Guards the two pointers, not the work done through them. It is not recursive, so code that holds
// it must not call sharedTiler or currentEnvironment.
std::mutex moduleMutex;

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

// -1 is the platform's "no process": it becomes the rejection value.
platform::bridge::Reply pidAnswer(int32_t pid) {
  if (pid == -1) return platform::bridge::Reply::reject(-1);
  return platform::bridge::Reply::resolve(pid);
}

}  // namespace

void installEnvironment(std::shared_ptr<const TilerEnvironment> environment) {
  std::lock_guard lock(moduleMutex);
  module() = Module{std::move(environment), nullptr};
}

std::shared_ptr<const TilerEnvironment> currentEnvironment() {
  std::lock_guard lock(moduleMutex);
  return module().environment;
}

platform::bridge::Reply get_vormix_pid() { return pidAnswer(currentEnvironment()->windows->own_pid()); }

platform::bridge::Reply get_focused_window_pid() { return pidAnswer(currentEnvironment()->resolvePid(-1)); }

platform::bridge::Reply toggle_window_tile(const std::string& target, int32_t target_pid) {
  currentEnvironment()->print("[tiler/mod] Toggling to " + target + " for PID: " + std::to_string(target_pid));
  sharedTiler()->toggleWindowTile(target, target_pid);
  return platform::bridge::Reply::resolve(kToggleSuccessText);
}

bool install_window_system(platform::MainQueue& main_queue, const std::string& display) {
  auto environment = environmentWithoutWindowSystem();
  auto x11 = platform::x11::open_x11_window_system(display);
  if (x11) environment->windows = x11;
  environment->mainQueue = &main_queue;
  installEnvironment(std::move(environment));
  return x11 != nullptr;
}

}  // namespace vormix::tiler
