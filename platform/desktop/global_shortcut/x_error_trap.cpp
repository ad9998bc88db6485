#include "platform/desktop/global_shortcut/x_error_trap.h"

#include <map>
#include <mutex>

// Xlibint.h is the extension writers' header; it has the per-display error
// hook (XESetWireToError) used here. It defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform {
namespace {

std::mutex mutex;
std::map<Display*, int> first_errors;

Bool record(Display* display, XErrorEvent* event, xError*) {
  std::lock_guard lock(mutex);
  int& slot = first_errors[display];
  if (slot == 0) slot = event->error_code;
  return False;  // handled: the global handler never sees it
}

}  // namespace

void XErrorTrap::install(Display* display) {
  for (int code = Success + 1; code <= BadImplementation; ++code)  // the core protocol's errors
    XESetWireToError(display, code, record);
  reset(display);
}

void XErrorTrap::reset(Display* display) {
  std::lock_guard lock(mutex);
  first_errors[display] = 0;
}

int XErrorTrap::first_error(Display* display) {
  std::lock_guard lock(mutex);
  auto it = first_errors.find(display);
  return it == first_errors.end() ? 0 : it->second;
}

void XErrorTrap::remove(Display* display) {
  std::lock_guard lock(mutex);
  first_errors.erase(display);
}

}  // namespace platform
