#include "platform/desktop/window/window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

namespace platform {

Window::Window(GtkWindow* gtk_window, WebKitWebView* web_view, std::string label)
    : gtk_window_(gtk_window), web_view_(web_view), label_(std::move(label)) {}

// A window shown or focused on request comes to the desktop the user is on:
// one left shown on another desktop is out of reach there, and a window
// manager that keeps focus from being stolen will not switch desktops for
// it. A window on all desktops stays so.
void Window::move_to_current_desktop() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window_));
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) gdk_x11_window_move_to_current_desktop(gdk_window);
}

void Window::show() {
  move_to_current_desktop();
  gtk_widget_show(GTK_WIDGET(gtk_window_));
}

void Window::hide() { gtk_widget_hide(GTK_WIDGET(gtk_window_)); }

void Window::set_focus() {
  // A window manager that prevents focus stealing honours a request only
  // when its time is newer than the user's last action elsewhere. The time
  // of the event being handled is such a time; a request that comes from a
  // page (a shortcut, a tray item) has no event here, and then the X
  // server's current time stands in: the user's action caused it just now.
  guint32 time = gtk_get_current_event_time();
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window_));
  if (time == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
    time = gdk_x11_get_server_time(gdk_window);
  }
  move_to_current_desktop();
  gtk_window_present_with_time(gtk_window_, time);
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void Window::close() { gtk_widget_destroy(GTK_WIDGET(gtk_window_)); }

void Window::set_title(const std::string& title) { gtk_window_set_title(gtk_window_, title.c_str()); }

void Window::set_size_limits(const WindowDescriptor& d) {
  min_ = {d.min_width.value_or(0), d.min_height.value_or(0)};
  max_ = {d.max_width.value_or(G_MAXSHORT), d.max_height.value_or(G_MAXSHORT)};
  resizable_ = d.resizable;
}

void Window::set_inner_size(Size size) {
  size.width = std::clamp(size.width, std::max(1, min_.width), std::max(min_.width, max_.width));
  size.height = std::clamp(size.height, std::max(1, min_.height), std::max(min_.height, max_.height));
  // A window the user cannot resize keeps the size its content asks for.
  if (!resizable_) gtk_widget_set_size_request(GTK_WIDGET(web_view_), size.width, size.height);
  gtk_window_resize(gtk_window_, size.width, size.height);
}

bool Window::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(gtk_window_)); }

namespace {

// Whether the X input focus is on `toplevel` or inside it. A key grab (a
// global shortcut being pressed) takes the focus from GTK's point of view
// until the key is released, but not from the server's.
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

bool Window::is_focused() const {
  return gtk_window_is_active(gtk_window_) ||
         (gtk_widget_get_visible(GTK_WIDGET(gtk_window_)) && holds_x_input_focus(gtk_window_));
}

Size Window::inner_size() const {
  Size size;
  gtk_window_get_size(gtk_window_, &size.width, &size.height);
  return size;
}

std::string Window::title() const {
  const char* t = gtk_window_get_title(gtk_window_);
  return t ? t : "";
}

}  // namespace platform
