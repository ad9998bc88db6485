// The three X11 services over one shared connection.
#pragma once

#include <memory>
#include <string>

#include "platform/windowing/x11/x11_accessibility.h"
#include "platform/windowing/x11/x11_screens.h"
#include "platform/windowing/x11/x11_workspace.h"

namespace platform::x11 {

struct X11WindowSystem {
  std::shared_ptr<X11Accessibility> accessibility;
  std::shared_ptr<X11Workspace> workspace;
  std::shared_ptr<X11Screens> screens;
};

// Null when the display cannot be reached (empty name: $DISPLAY).
std::unique_ptr<X11WindowSystem> open_x11_window_system(const std::string& display_name = "");

}  // namespace platform::x11
