// A see-through window on a screen without a compositing manager: the X
// server ignores the alpha of its pixels, so whatever should let the desktop
// through shows black. Such a window gets an opaque ground under its web
// view and, through the X shape extension, the rounded outline its page
// draws; both go again while a compositing manager runs. Whether one runs is
// whether the screen's _NET_WM_CM_Sn selection has an owner, which GDK
// watches and reports as it changes.
#pragma once

#include "platform/window/window.h"

namespace platform {

// From now on for the life of `window`: follows the compositing manager's
// coming and going and the window's size.
void keep_opaque_look(Window& window, const OpaqueLook& look);

// Whether the screen of `widget` has a compositing manager now.
bool is_composited(GtkWidget* widget);

// The rows of a rectangle with rounded corners, as the shape mask takes it.
cairo_region_t* rounded_region(int width, int height, int radius);

}  // namespace platform
