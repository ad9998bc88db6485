// What the X11 connection keeps of a client window between calls. Each part
// is kept until a notice from the server says that it changed: a property
// notice for the properties; a configure, reparent or destroy notice of the
// window or of a frame around it for the geometry; a map or unmap notice of
// either for whether it is viewable. The notices are selected
// before a part is read, so no change between the read and a later use goes
// unseen.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/windowing/x11/x11_size_hints.h"

namespace platform::x11 {

// Decoration widths that the window manager draws around a client window.
struct FrameExtents {
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

// The client window itself: its size without border, the border, and its
// top-left corner inside the border in root coordinates.
struct ClientGeometry {
  uint32_t width = 0, height = 0, border = 0;
  int32_t root_x = 0, root_y = 0;
};

struct WindowFacts {
  bool selected = false;                 // property and structure notices of the window are ours
  bool ancestors_known = false;          // and the structure notices of the frames around it
  std::vector<xcb_window_t> ancestors;   // parent first, the root left out
  std::optional<std::optional<int32_t>> pid;
  std::optional<ClientGeometry> geometry;
  std::optional<FrameExtents> extents;
  std::optional<std::vector<xcb_atom_t>> state;
  std::optional<SizeHints> hints;
  std::optional<bool> viewable;          // mapped, and so is every frame around it

  bool surrounds_or_is(xcb_window_t self, xcb_window_t other) const;
};

}  // namespace platform::x11
