/*
 * Asks the X server which window has the keyboard focus and climbs the window tree from there,
 * until it meets the toplevel's own X window or runs out of parents.
 */
#include "platform/desktop/window/input_focus.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace platform {

bool holds_input_focus(GtkWidget* toplevel) {
  GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window) || !gtk_widget_get_mapped(toplevel)) return false;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  const ::Window own = GDK_WINDOW_XID(gdk_window);
  ::Window focus = 0;
  int revert_to = 0;
  XGetInputFocus(display, &focus, &revert_to);
  // Up from the focus window to the root: the focus may sit on a child.
  while (focus != None && focus != PointerRoot) {
    if (focus == own) return true;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // A focus on the root itself has parent None, so the loop condition ends that case.
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

}  // namespace platform
