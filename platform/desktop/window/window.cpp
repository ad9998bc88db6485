#include "platform/desktop/window/window.h"

#include <gdk/gdkx.h>

#include "platform/desktop/window/window_focus.h"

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
  closed_by_user_ = false;
  move_to_current_desktop();
  gtk_widget_show(GTK_WIDGET(gtk_window_));
}

void Window::hide() { gtk_widget_hide(GTK_WIDGET(gtk_window_)); }

void Window::set_focus() {
  closed_by_user_ = false;  // presenting shows a hidden window too
  move_to_current_desktop();
  present_with_focus(gtk_window_, GTK_WIDGET(web_view_));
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


bool Window::is_focused() const { return has_keyboard_focus(gtk_window_); }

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
