// The keyboard focus of a top-level window, as the X server sees it, and the
// request that gives it the focus. Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace platform {

// The window is active, or the X input focus is on it or inside it. A key
// grab (a global shortcut being pressed) takes the focus from GTK's point of
// view until the key is released, but not from the server's.
bool has_keyboard_focus(GtkWindow* window);

// Raises `window` and gives it the focus, its widget `inner` the keyboard.
// The request carries the time of the event being handled, or the X
// server's current time when none is (a request from a page, a change of
// the screen): a window manager that prevents focus stealing honours only a
// request newer than the user's last action elsewhere.
void present_with_focus(GtkWindow* window, GtkWidget* inner);

}  // namespace platform
