// Accessibility on X11 through the window manager's EWMH hints.
//
// An application element stands for a process id. Its focused window is
// the active window when that belongs to the process, else the process's
// topmost client window. A window's position and size are those of its
// outer frame, measured from the top-left corner of the first monitor.
// Writes go to the window manager as move and resize requests; a read that
// follows a write first waits until the window manager has handled it.
#pragma once

#include <memory>

#include "platform/windowing/accessibility.h"
#include "platform/windowing/x11/x11_connection.h"

namespace platform::x11 {

class X11Accessibility : public Accessibility {
 public:
  explicit X11Accessibility(std::shared_ptr<X11Connection> connection);

  AXUIElementRef AXUIElementCreateApplication(int32_t pid) override;
  AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                        AXAttributeValue& value) override;
  AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                       const AXAttributeValue& value) override;

 private:
  AXError copy_focused_window(int32_t pid, AXAttributeValue& value);
  AXError copy_window_attribute(xcb_window_t window, std::string_view attribute, AXAttributeValue& value);
  AXError set_window_attribute(xcb_window_t window, std::string_view attribute, const AXAttributeValue& value);
  CGPoint reference_origin();

  std::shared_ptr<X11Connection> connection_;
};

}  // namespace platform::x11
