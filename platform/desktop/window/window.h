// One top-level window holding one web view. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/desktop/window/window_descriptor.h"

namespace platform {

struct Size {
  int width = 0;
  int height = 0;
};

class Window {
 public:
  Window(GtkWindow* gtk_window, WebKitWebView* web_view, std::string label);
  // The limits code must keep too: a resize from code is clamped to them.
  void set_size_limits(const WindowDescriptor& descriptor);

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return gtk_window_; }
  WebKitWebView* web_view() const { return web_view_; }

  // show and set_focus bring the window to the current desktop first, and
  // end the closed-by-the-user state.
  void show();
  void hide();
  // Shows and raises the window and gives it the keyboard focus.
  void set_focus();
  void close();
  void set_title(const std::string& title);
  // Clamped to the window's minimum and maximum inner size.
  void set_inner_size(Size size);

  bool is_visible() const;
  // A window made with `hide_on_close` that the user closed and that has not
  // been shown since.
  bool closed_by_user() const { return closed_by_user_; }
  void set_closed_by_user() { closed_by_user_ = true; }
  bool is_focused() const;
  Size inner_size() const;
  std::string title() const;

 private:
  void move_to_current_desktop();

  GtkWindow* gtk_window_;
  WebKitWebView* web_view_;
  std::string label_;
  Size min_{0, 0};
  Size max_{G_MAXSHORT, G_MAXSHORT};
  bool resizable_ = true;
  bool closed_by_user_ = false;
};

}  // namespace platform
