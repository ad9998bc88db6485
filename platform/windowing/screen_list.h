// The screens of the display, in order; the first is the reference screen
// of the two coordinate systems. Read afresh at each call.
#pragma once

#include <vector>

#include "platform/windowing/ns_screen.h"

namespace platform {

class ScreenList {
 public:
  virtual ~ScreenList() = default;
  virtual std::vector<NSScreen> screens() = 0;
};

}  // namespace platform
