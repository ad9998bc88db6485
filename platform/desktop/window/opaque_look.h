// A see-through window on a screen without a compositing manager: the X
// server ignores the alpha of its pixels, so whatever should let the desktop
// through shows black. Such a window takes the screen's ordinary visual and
// an opaque ground under its web view, so that what the page leaves clear
// (its rounded corners) shows that ground; while a compositing manager runs
// it has a visual with alpha and a clear ground. Whether one runs is whether
// the screen's _NET_WM_CM_Sn selection has an owner, which GDK watches and
// reports as it changes; the window is made anew on the X server when its
// visual changes.
#pragma once

#include "platform/desktop/window/window.h"

namespace platform {

// From now on for the life of `window`: follows the compositing manager's
// coming and going.
void keep_opaque_look(Window& window, const OpaqueLook& look);

// Whether the screen of `widget` has a compositing manager now.
bool is_composited(GtkWidget* widget);

}  // namespace platform
