// Catches the X errors of one Display without touching the process-wide
// Xlib error handler (which the GUI toolkit owns): errors of that display
// are recorded here instead of reaching the global handler, which would
// otherwise report them or end the process.
#pragma once

#include <X11/Xlib.h>

namespace platform {

class XErrorTrap {
 public:
  // Installs the trap on `display`; call once, before the first request
  // whose error matters.
  static void install(Display* display);
  // Forgets errors seen so far on `display`.
  static void reset(Display* display);
  // The first error code seen on `display` since the last reset (0: none).
  // Call after XSync so that the answers to earlier requests have arrived.
  static int first_error(Display* display);
  // Drops the record of a display that is being closed.
  static void remove(Display* display);
};

}  // namespace platform
