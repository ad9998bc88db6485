#include "platform/windowing/screen.h"

#include <charconv>

namespace platform {

namespace {

// A number as printf's "%g" writes it (six significant digits), without
// printf's own cost: the tiler writes a screen into each state line.
std::string general_text(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

}  // namespace

std::string NSScreen::description() const {
  // The screen is an X11 monitor, named by its RandR name.
  return "<X11 screen: " + identity_ + "; frame = {{" + general_text(frame_.origin.x) + ", " +
         general_text(frame_.origin.y) + "}, {" + general_text(frame_.size.width) + ", " +
         general_text(frame_.size.height) + "}}>";
}

}  // namespace platform
