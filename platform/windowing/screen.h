// A screen (one monitor) and its frame in screen coordinates: origin at the
// bottom-left corner of the first screen of the list, y growing upward,
// covering the whole display. The type keeps the name the tiler's records
// give a screen.
#pragma once

#include <string>

#include "platform/windowing/geometry.h"

namespace platform {

class NSScreen {
 public:
  NSScreen(std::string identity, CGRect frame) : identity_(std::move(identity)), frame_(frame) {}

  const CGRect& frame() const { return frame_; }
  // The text that stands for the screen in logs: the X11 monitor and its frame.
  std::string description() const;
  const std::string& identity() const { return identity_; }

  // Two reads of the screen list give equal screens for the same display.
  friend bool operator==(const NSScreen& a, const NSScreen& b) { return a.identity_ == b.identity_; }

 private:
  std::string identity_;
  CGRect frame_;
};

}  // namespace platform
