#include "platform/windowing/screen.h"

#include <cstdio>

namespace platform {

std::string NSScreen::description() const {
  char text[160];
  std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", frame_.origin.x, frame_.origin.y,
                frame_.size.width, frame_.size.height);
  // The screen is an X11 monitor, named by its RandR name.
  return "<X11 screen: " + identity_ + "; frame = " + text + ">";
}

}  // namespace platform
