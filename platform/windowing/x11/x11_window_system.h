// The window system on X11, through the window manager's EWMH hints, over one
// connection.
//
// The frontmost application is the process that owns the active window. An
// application's focused window is the active window when that belongs to the
// process, else the process's topmost client window. A window's position and
// size are those of its outer frame, measured from the top-left corner of the
// first monitor. Writes go to the window manager as move and resize
// requests, a sequence of them as one request where a move carries the size;
// a read that follows a write first waits until the window manager has
// handled it. The screens are the RandR monitors, the primary one first.
#pragma once

#include <memory>
#include <string>

#include "platform/windowing/window_system.h"
#include "platform/windowing/x11/x11_connection.h"

namespace platform::x11 {

class X11WindowSystem : public WindowSystem {
 public:
  explicit X11WindowSystem(std::shared_ptr<X11Connection> connection);

  std::optional<int32_t> frontmost_pid() override;
  int32_t own_pid() override;
  std::optional<WindowId> focused_window(int32_t pid) override;
  std::optional<std::string> title(WindowId window) override;
  std::optional<CGPoint> position(WindowId window) override;
  std::optional<CGSize> size(WindowId window) override;
  bool set_position(WindowId window, CGPoint position) override;
  bool set_size(WindowId window, CGSize size) override;
  void write_frame(WindowId window, const std::vector<FrameWrite>& writes) override;
  std::vector<NSScreen> screens() override;

 private:
  std::optional<CGRect> settled_frame(WindowId window);
  bool request(xcb_window_t window, const FrameWrite& write);
  CGPoint reference_origin();

  std::shared_ptr<X11Connection> connection_;
};

// Null when the display cannot be reached (empty name: $DISPLAY).
std::shared_ptr<X11WindowSystem> open_x11_window_system(const std::string& display_name = "");

}  // namespace platform::x11
