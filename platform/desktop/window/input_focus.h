// Whether the X server's input focus lies in a window, whatever GTK thinks.
#pragma once

#include <gtk/gtk.h>

namespace platform {

// True when the keyboard focus of the window's X display is the window's
// own X window or one of its children. A passive key grab (a global
// shortcut while its key is down) leaves the focus where it is, though GTK
// reports the window inactive for the grab's duration.
bool holds_input_focus(GtkWidget* toplevel);

}  // namespace platform
