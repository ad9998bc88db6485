// Moving a window with the pointer, as a title bar does: the window manager
// follows the pointer from where it is now until the button is released.
#pragma once

#include <gtk/gtk.h>

namespace platform {

// Hands the move to the window manager (_NET_WM_MOVERESIZE on X11), starting
// at the pointer's current position with the primary button. False when the
// window is not shown or there is no pointer.
bool start_dragging(GtkWindow* window);

}  // namespace platform
