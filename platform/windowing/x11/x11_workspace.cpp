/*
 * Names applications by process id alone: the frontmost from the X11 connection's active window,
 * the current one from getpid.
 */
#include "platform/windowing/x11/x11_workspace.h"

#include <unistd.h>

namespace platform::x11 {

X11Workspace::X11Workspace(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

std::optional<NSRunningApplication> X11Workspace::frontmostApplication() {
  // Held across both reads, so no other holder of the lock comes between them.
  auto lock = connection_->lock();
  auto active = connection_->active_window();
  if (!active) return std::nullopt;
  auto pid = connection_->window_pid(*active);
  if (!pid) return std::nullopt;
  return NSRunningApplication{*pid};
}

NSRunningApplication X11Workspace::currentApplication() { return {static_cast<int32_t>(getpid())}; }

}  // namespace platform::x11
