// Other programs' windows and the screens, as one typed interface: which
// application is in front, an application's focused window, a window's title
// and frame, moves and resizes, and the screen list. Every call is
// synchronous on the calling thread and safe to make from any thread.
//
// Coordinates: a window's position is its top-left corner and its size its
// outer width and height (decorations included), in points, measured from
// the top-left corner of the first screen of the list, y growing downward.
// Screen frames are in screen coordinates instead: origin at the bottom-left
// corner of the first screen, y growing upward.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/windowing/geometry.h"
#include "platform/windowing/screen.h"

namespace platform {

// A window as a backend names it; meaningful only to the backend that gave it.
using WindowId = std::uint64_t;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The process whose window has the focus; none when no window has it.
  virtual std::optional<int32_t> frontmost_pid() = 0;
  // This process, as the window system knows it.
  virtual int32_t own_pid() = 0;
  // The focused window of the application `pid`; none when it has none or it
  // cannot be read.
  virtual std::optional<WindowId> focused_window(int32_t pid) = 0;

  // A window's title (empty when it has none), position and size; none when
  // the window is gone or the value cannot be read. A read that follows a
  // write sees the write's effect.
  virtual std::optional<std::string> title(WindowId window) = 0;
  virtual std::optional<CGPoint> position(WindowId window) = 0;
  virtual std::optional<CGSize> size(WindowId window) = 0;

  // Move and resize requests; true when the window took the request. A
  // window may still adjust what it took (a size below its minimum, for
  // instance): the next read tells.
  virtual bool set_position(WindowId window, CGPoint position) = 0;
  virtual bool set_size(WindowId window, CGSize size) = 0;

  // A move (a position) or a resize (a size).
  using FrameWrite = std::variant<CGPoint, CGSize>;
  // The writes, in this order, as one call: they leave the window as the
  // moves and resizes one by one would. A window system whose move carries
  // the size may send them as fewer requests.
  virtual void write_frame(WindowId window, const std::vector<FrameWrite>& writes) {
    for (const FrameWrite& write : writes) {
      if (const auto* position = std::get_if<CGPoint>(&write)) {
        set_position(window, *position);
      } else {
        set_size(window, std::get<CGSize>(write));
      }
    }
  }

  // The screens in order; the first is the reference of both coordinate
  // systems. Two reads give equal screens for the same display.
  virtual std::vector<NSScreen> screens() = 0;
};

}  // namespace platform
