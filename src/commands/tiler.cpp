#include "src/commands/tiler.h"

#include "platform/windowing/x11/x11_window_system.h"
#include "src/tiler/native.h"

namespace vormix::tiler {

namespace {

// -1 is the platform's "no process": it becomes the rejection value.
platform::bridge::Reply pidAnswer(int32_t pid) {
  if (pid == -1) return platform::bridge::Reply::reject(-1);
  return platform::bridge::Reply::resolve(pid);
}

}  // namespace

platform::bridge::Reply get_vormix_pid() { return pidAnswer(macos_get_vormix_pid()); }

platform::bridge::Reply get_focused_window_pid() { return pidAnswer(macos_get_focused_window_pid()); }

platform::bridge::Reply toggle_window_tile(const std::string& target, int32_t target_pid) {
  currentEnvironment()->print("[tiler/mod] Toggling to " + target + " for PID: " + std::to_string(target_pid));
  macos_toggle_window_tile(target, target_pid);
  return platform::bridge::Reply::resolve(kToggleSuccessText);
}

bool install_window_system(platform::MainQueue& main_queue, const std::string& display) {
  auto x11 = platform::x11::open_x11_window_system(display);
  auto environment = environmentWithoutWindowSystem();
  if (x11) {
    environment->accessibility = x11->accessibility;
    environment->workspace = x11->workspace;
    environment->screens = x11->screens;
  }
  environment->mainQueue = &main_queue;
  installEnvironment(std::move(environment));
  return x11 != nullptr;
}

}  // namespace vormix::tiler
