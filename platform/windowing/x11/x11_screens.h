// The screens on X11: the RandR monitors (the primary one first), their
// frames converted to screen coordinates with the first monitor as the
// reference: origin at its bottom-left corner, y growing upward.
#pragma once

#include <memory>

#include "platform/windowing/screen_list.h"
#include "platform/windowing/x11/x11_connection.h"

namespace platform::x11 {

// The monitors (root coordinates, y downward) as screens: the first
// monitor's bottom-left corner is the origin, y grows upward.
std::vector<NSScreen> screens_from_monitors(const std::vector<Monitor>& monitors);

class X11Screens : public ScreenList {
 public:
  explicit X11Screens(std::shared_ptr<X11Connection> connection);
  std::vector<NSScreen> screens() override;

 private:
  std::shared_ptr<X11Connection> connection_;
};

}  // namespace platform::x11
