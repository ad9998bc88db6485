// The workspace on X11: the frontmost application is the process that owns
// the active window (its _NET_WM_PID).
#pragma once

#include <memory>

#include "platform/windowing/ns_workspace.h"
#include "platform/windowing/x11/x11_connection.h"

namespace platform::x11 {

class X11Workspace : public NSWorkspace {
 public:
  explicit X11Workspace(std::shared_ptr<X11Connection> connection);
  std::optional<NSRunningApplication> frontmostApplication() override;
  NSRunningApplication currentApplication() override;

 private:
  std::shared_ptr<X11Connection> connection_;
};

}  // namespace platform::x11
