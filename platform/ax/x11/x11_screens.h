// The screens on X11: the RandR monitors (the primary one first), their
// frames converted to screen coordinates with the first monitor as the
// reference: origin at its bottom-left corner, y growing upward.
#pragma once

#include <memory>

#include "platform/ax/screen_list.h"
#include "platform/ax/x11/x11_connection.h"

namespace platform::x11 {

class X11Screens : public ScreenList {
 public:
  explicit X11Screens(std::shared_ptr<X11Connection> connection);
  std::vector<NSScreen> screens() override;

 private:
  std::shared_ptr<X11Connection> connection_;
};

}  // namespace platform::x11
