/*
 * Serves accessibility reads and writes from an X11 connection by turning opaque elements back
 * into a process id or a window id. A caller makes an application element, reads its focused
 * window to get a window element, then reads or sets attributes on that. The public attribute
 * calls take the connection's lock, and the private helpers rely on it being held.
 */
#include "platform/windowing/x11/x11_accessibility.h"

#include <algorithm>

namespace platform::x11 {

namespace {

class ApplicationElement : public AXUIElement {
 public:
  explicit ApplicationElement(int32_t pid) : pid(pid) {}
  int32_t pid;
};

class WindowElement : public AXUIElement {
 public:
  explicit WindowElement(xcb_window_t window) : window(window) {}
  xcb_window_t window;
};

}  // namespace

X11Accessibility::X11Accessibility(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

// The process is not looked up here; a pid that owns no listed window shows later as
// kAXErrorNoValue.
AXUIElementRef X11Accessibility::AXUIElementCreateApplication(int32_t pid) {
  return std::make_shared<const ApplicationElement>(pid);
}

AXError X11Accessibility::AXUIElementCopyAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                                        AXAttributeValue& value) {
  // Cleared before anything can fail, so a reused variable never keeps the result of an earlier
  // read.
  value = std::monostate{};
  auto lock = connection_->lock();
  if (auto app = std::dynamic_pointer_cast<const ApplicationElement>(element)) {
    if (attribute != kAXFocusedWindowAttribute) return kAXErrorAttributeUnsupported;
    return copy_focused_window(app->pid, value);
  }
  if (auto window = std::dynamic_pointer_cast<const WindowElement>(element)) {
    return copy_window_attribute(window->window, attribute, value);
  }
  // A null element also ends here, since both casts give null for it.
  return kAXErrorIllegalArgument;
}

// The process's focused window: the active window when it is the
// process's, else its topmost window on screen, else its topmost minimised
// one, which the window manager shows again when it is moved.
AXError X11Accessibility::copy_focused_window(int32_t pid, AXAttributeValue& value) {
  std::optional<xcb_window_t> found;
  if (auto active = connection_->active_window(); active && connection_->window_pid(*active) == pid) {
    found = active;
  } else {
    std::optional<xcb_window_t> hidden;
    const auto stacking = connection_->client_list_stacking();
    // EWMH lists the stacking order bottom to top, so walking it backwards meets the topmost
    // window first.
    for (auto it = stacking.rbegin(); it != stacking.rend() && !found; ++it) {
      if (connection_->window_pid(*it) != pid) continue;
      if (!connection_->window_hidden(*it)) {
        found = *it;
      } else if (!hidden) {
        // Only the first hidden window is kept, and the search goes on: a visible window lower in
        // the stack still wins over it.
        hidden = *it;
      }
    }
    if (!found) found = hidden;
  }
  if (!found) return kAXErrorNoValue;
  value = AXUIElementRef(std::make_shared<const WindowElement>(*found));
  return kAXErrorSuccess;
}

AXError X11Accessibility::copy_window_attribute(xcb_window_t window, std::string_view attribute,
                                                AXAttributeValue& value) {
  if (attribute == kAXTitleAttribute) {
    auto title = connection_->window_title(window);
    // An untitled window gives an empty string, so no title at all means the window could not be
    // read.
    if (!title) return kAXErrorInvalidUIElement;
    value = std::move(*title);
    return kAXErrorSuccess;
  }
  if (attribute != kAXPositionAttribute && attribute != kAXSizeAttribute) return kAXErrorAttributeUnsupported;
  // Sends a held request and waits for pending ones, so that the frame read next reflects earlier
  // writes.
  connection_->settle_pending_requests();
  auto frame = connection_->frame_geometry(window);
  if (!frame) return kAXErrorInvalidUIElement;
  if (attribute == kAXSizeAttribute) {
    value = AXValueCreate(kAXValueTypeCGSize, frame->size);
  } else {
    const CGPoint reference = reference_origin();
    // With the first monitor at x 1920, a frame at root x 2000 is reported at 80.
    value = AXValueCreate(kAXValueTypeCGPoint, CGPoint{frame->origin.x - reference.x, frame->origin.y - reference.y});
  }
  return kAXErrorSuccess;
}

AXError X11Accessibility::AXUIElementSetAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                                       const AXAttributeValue& value) {
  auto window = std::dynamic_pointer_cast<const WindowElement>(element);
  if (!window) return kAXErrorIllegalArgument;
  auto lock = connection_->lock();
  return set_window_attribute(window->window, attribute, value);
}

AXError X11Accessibility::set_window_attribute(xcb_window_t window, std::string_view attribute,
                                               const AXAttributeValue& value) {
  if (attribute == kAXSizeAttribute) {
    auto size = size_in(value);
    if (!size) return kAXErrorIllegalArgument;
    // Success means the request was accepted, not that the window already has this size.
    return connection_->request_frame(window, std::nullopt, *size) ? kAXErrorSuccess : kAXErrorInvalidUIElement;
  }
  if (attribute == kAXPositionAttribute) {
    auto point = point_in(value);
    if (!point) return kAXErrorIllegalArgument;
    const CGPoint reference = reference_origin();
    // The reverse of the shift made on reading: 80 with a monitor at 1920 goes back to root x
    // 2000.
    const CGPoint root_origin{point->x + reference.x, point->y + reference.y};
    return connection_->request_frame(window, root_origin, std::nullopt) ? kAXErrorSuccess : kAXErrorInvalidUIElement;
  }
  return kAXErrorAttributeUnsupported;
}

// Positions are measured from the top-left corner of the first monitor.
CGPoint X11Accessibility::reference_origin() {
  const auto monitors = connection_->monitors();
  // With no monitor known the reference is 0, 0, so positions equal root coordinates.
  if (monitors.empty()) return {};
  return {static_cast<double>(monitors.front().x), static_cast<double>(monitors.front().y)};
}

}  // namespace platform::x11
