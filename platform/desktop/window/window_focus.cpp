#include "platform/desktop/window/window_focus.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace platform {
namespace {

// Whether the X input focus is on `toplevel` or inside it.
bool holds_x_input_focus(GtkWindow* toplevel) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(toplevel));
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return false;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  const ::Window own = GDK_WINDOW_XID(gdk_window);
  ::Window focus = None;
  int revert_to = 0;
  // The focused window may be another client's that goes away while we walk
  // up from it: its error is an answer of "no", not the end of the program.
  GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
  gdk_x11_display_error_trap_push(gdk_display);
  XGetInputFocus(display, &focus, &revert_to);
  const ::Window root = DefaultRootWindow(display);
  bool inside = false;
  while (focus != None && focus != PointerRoot && focus != root) {
    if (focus == own) {
      inside = true;
      break;
    }
    ::Window parent = None, unused_root = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, focus, &unused_root, &parent, &children, &count)) break;
    if (children) XFree(children);
    focus = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  return inside;
}

}  // namespace

bool has_keyboard_focus(GtkWindow* window) {
  return gtk_window_is_active(window) ||
         (gtk_widget_get_visible(GTK_WIDGET(window)) && holds_x_input_focus(window));
}

void present_with_focus(GtkWindow* window, GtkWidget* inner) {
  guint32 time = gtk_get_current_event_time();
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (time == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
    time = gdk_x11_get_server_time(gdk_window);
  }
  gtk_window_present_with_time(window, time);
  gtk_widget_grab_focus(inner);
}

}  // namespace platform
