// The application's windows by label. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/desktop/image/rgba_image.h"
#include "platform/desktop/webview/web_view_host.h"
#include "platform/desktop/window/window.h"
#include "platform/desktop/window/window_descriptor.h"

namespace platform {

class WindowManager {
 public:
  explicit WindowManager(WebViewHost& web_views);
  ~WindowManager();

  // Icon of every window made from now on.
  void set_default_icon(const RgbaImage& icon);

  // Makes the window and starts loading its page. Fails when a window with
  // that label exists.
  Result<Window*> create(const WindowDescriptor& descriptor);
  // nullptr when no such window exists (never made, or closed since).
  Window* get(const std::string& label) const;
  std::vector<std::string> labels() const;
  // The window whose web view is `view`, or nullptr.
  Window* find_by_web_view(WebKitWebView* view) const;

  // At quit: hides every window at once, then closes them (and so their web
  // views). No window is made after it.
  void close_all();

  // Called after a window is gone (closed by the user or by code).
  void on_window_destroyed(std::function<void(const std::string& label)> callback);

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, gpointer self);

  WebViewHost& web_views_;
  GdkPixbuf* default_icon_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::vector<std::function<void(const std::string&)>> destroyed_callbacks_;
  bool closed_ = false;
};

}  // namespace platform
