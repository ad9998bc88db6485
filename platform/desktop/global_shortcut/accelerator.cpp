/*
 * Turns accelerator text into an X modifier mask and a keysym, without asking an X server. The
 * text is split at "+", and each part is looked up first as a modifier, then as a key. Modifiers
 * are OR-ed together, so repeating one changes nothing, while a second key is an error.
 */
#include "platform/desktop/global_shortcut/accelerator.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>

namespace platform {
namespace {

// The unsigned char parameter matters: tolower is undefined for the negative values a plain char
// can hold.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

const std::map<std::string, unsigned>& modifier_names() {
  static const std::map<std::string, unsigned> names = {
      {"commandorcontrol", ControlMask}, {"cmdorctrl", ControlMask}, {"control", ControlMask},
      {"ctrl", ControlMask},             {"alt", Mod1Mask},          {"option", Mod1Mask},
      {"shift", ShiftMask},              {"super", Mod4Mask},        {"meta", Mod4Mask},
      {"command", Mod4Mask},             {"cmd", Mod4Mask},
  };
  return names;
}

// Named keys, lower-cased; the names of the recorded shortcuts among them.
const std::map<std::string, KeySym>& key_names() {
  static const std::map<std::string, KeySym> names = {
      {"up", XK_Up}, {"down", XK_Down}, {"left", XK_Left}, {"right", XK_Right},
      {"arrowup", XK_Up}, {"arrowdown", XK_Down}, {"arrowleft", XK_Left}, {"arrowright", XK_Right},
      {"space", XK_space}, {"enter", XK_Return}, {"return", XK_Return}, {"escape", XK_Escape},
      {"esc", XK_Escape}, {"backspace", XK_BackSpace}, {"tab", XK_Tab},
      {"capslock", XK_Caps_Lock}, {"numlock", XK_Num_Lock}, {"scrolllock", XK_Scroll_Lock},
      {"end", XK_End}, {"home", XK_Home}, {"insert", XK_Insert}, {"delete", XK_Delete},
      {"pageup", XK_Prior}, {"pagedown", XK_Next},
      {"semicolon", XK_semicolon}, {"equal", XK_equal}, {"comma", XK_comma},
      {"minus", XK_minus}, {"period", XK_period}, {"slash", XK_slash},
      {"backquote", XK_grave}, {"bracketleft", XK_bracketleft}, {"backslash", XK_backslash},
      {"bracketright", XK_bracketright}, {"quote", XK_apostrophe},
      {"nummult", XK_KP_Multiply}, {"numadd", XK_KP_Add}, {"numsub", XK_KP_Subtract},
      {"numdec", XK_KP_Decimal}, {"numdiv", XK_KP_Divide},
  };
  return names;
}

// Answers NoSymbol for a name it does not know and leaves the error to the caller. Letters map to
// the lower-case keysym whatever their case, so "K" does not imply Shift.
KeySym key_of(const std::string& name) {
  std::string n = lower(name);
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return XK_a + (n[0] - 'a');
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return XK_0 + (n[0] - '0');
  if (n.size() == 4 && n.rfind("num", 0) == 0 && n[3] >= '0' && n[3] <= '9')
    return XK_KP_0 + (n[3] - '0');
  // "f12" parses to 12 and gives XK_F1 + 11. "f1x" fails because parsing stops before the end,
  // "f05" because of its leading zero and "f25" because of the range; they fall through to the
  // table, which has no such names.
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
    int f = 0;
    auto [end, ec] = std::from_chars(n.data() + 1, n.data() + n.size(), f);
    if (ec == std::errc() && end == n.data() + n.size() && f >= 1 && f <= 24 && n[1] != '0')
      return XK_F1 + (f - 1);
  }
  auto it = key_names().find(n);
  return it == key_names().end() ? NoSymbol : it->second;
}

}  // namespace

Accelerator parse_accelerator(const std::string& text) {
  if (text.empty()) throw GlobalShortcutError("empty accelerator");
  Accelerator acc;
  std::stringstream parts(text);
  std::string token;
  size_t tokens = 0;
  while (std::getline(parts, token, '+')) {
    ++tokens;
    if (token.empty()) throw GlobalShortcutError("accelerator \"" + text + "\" has an empty part");
    if (auto m = modifier_names().find(lower(token)); m != modifier_names().end()) {
      acc.modifiers |= m->second;
      continue;
    }
    KeySym key = key_of(token);
    if (key == NoSymbol)
      throw GlobalShortcutError("unknown key \"" + token + "\" in accelerator \"" + text + "\"");
    // NoSymbol doubles as "no key seen yet", so "K+J" is refused at J.
    if (acc.keysym != NoSymbol)
      throw GlobalShortcutError("accelerator \"" + text + "\" names more than one key");
    acc.keysym = key;
  }
  // getline yields no last empty part: "Ctrl+" gives just "Ctrl". Without this check the text
  // would be reported as naming no key, and "K+" would be accepted as "K".
  if (text.back() == '+') throw GlobalShortcutError("accelerator \"" + text + "\" has an empty part");
  if (acc.keysym == NoSymbol) throw GlobalShortcutError("accelerator \"" + text + "\" names no key");
  return acc;
}

}  // namespace platform
