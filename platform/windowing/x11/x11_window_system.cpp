#include "platform/windowing/x11/x11_window_system.h"

namespace platform::x11 {

std::unique_ptr<X11WindowSystem> open_x11_window_system(const std::string& display_name) {
  auto connection = X11Connection::open(display_name);
  if (!connection) return nullptr;
  return std::make_unique<X11WindowSystem>(X11WindowSystem{std::make_shared<X11Accessibility>(connection),
                                                           std::make_shared<X11Workspace>(connection),
                                                           std::make_shared<X11Screens>(connection)});
}

}  // namespace platform::x11
