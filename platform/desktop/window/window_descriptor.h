// Everything an application says about a window before it exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// How a see-through window looks on a screen without a compositing manager
// (see opaque_look.h).
struct OpaqueLook {
  std::uint32_t ground_rgb = 0xffffff;  // 0xRRGGBB under the page
};

struct WindowDescriptor {
  std::string label;  // unique among the application's windows
  std::string url;    // page to load (absolute URI)
  std::string title;
  int width = 800;    // inner (client) size in logical pixels
  int height = 600;
  std::optional<int> min_width, min_height;
  std::optional<int> max_width, max_height;
  std::optional<int> x, y;  // none: the window manager places the window
  bool center = false;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool transparent = false;  // window and page background see-through
  // For a transparent window: its look while no compositing manager runs
  // (none: it stays see-through, which shows black there).
  std::optional<OpaqueLook> opaque_look;
  bool shadow = true;        // drawn by the window manager for decorated windows
  bool skip_taskbar = false;
  bool fullscreen = false;
  bool maximized = false;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  // The window manager's close (the title bar's button) hides the window
  // instead of destroying it, so its page runs on; `Window::closed_by_user`
  // tells such a window from one merely hidden.
  bool hide_on_close = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
};

}  // namespace platform
