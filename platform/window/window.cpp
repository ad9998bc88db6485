#include "platform/window/window.h"

#include <utility>

namespace platform {

Window::Window(GtkWindow* gtk_window, WebKitWebView* web_view, std::string label)
    : gtk_window_(gtk_window), web_view_(web_view), label_(std::move(label)) {}

void Window::show() { gtk_widget_show(GTK_WIDGET(gtk_window_)); }

void Window::hide() { gtk_widget_hide(GTK_WIDGET(gtk_window_)); }

void Window::set_focus() {
  // The server time of the last event, when there is one, lets the window
  // manager honour the request instead of treating it as focus stealing.
  const guint32 time = gtk_get_current_event_time();
  gtk_window_present_with_time(gtk_window_, time != GDK_CURRENT_TIME ? time : GDK_CURRENT_TIME);
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void Window::close() { gtk_widget_destroy(GTK_WIDGET(gtk_window_)); }

void Window::set_title(const std::string& title) { gtk_window_set_title(gtk_window_, title.c_str()); }

void Window::set_inner_size(Size size) {
  gtk_window_resize(gtk_window_, size.width, size.height);
}

bool Window::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(gtk_window_)); }

bool Window::is_focused() const { return gtk_window_is_active(gtk_window_); }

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
