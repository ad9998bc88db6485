// Accelerator strings such as "CommandOrControl+Shift+K": modifier names and
// exactly one key name joined by "+". "CommandOrControl" (and "CmdOrCtrl")
// is the Control key here; "Alt" is Alt; "Shift" is Shift.
#pragma once

#include <X11/X.h>

#include <stdexcept>
#include <string>

namespace platform {

class GlobalShortcutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Accelerator {
  unsigned modifiers = 0;  // X modifier mask (ShiftMask, ControlMask, Mod1Mask, Mod4Mask)
  KeySym keysym = NoSymbol;
};

// Throws GlobalShortcutError for an empty string, an unknown name, no key or
// more than one key.
Accelerator parse_accelerator(const std::string& text);

}  // namespace platform
