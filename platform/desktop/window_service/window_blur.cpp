#include "platform/desktop/window_service/window_blur.h"

#include <gtk/gtk.h>

#include <memory>

namespace platform {
namespace {

using BlurCallback = std::function<void(const std::string&)>;

struct Watch {
  std::string label;
  std::shared_ptr<BlurCallback> on_blur;
};

constexpr const char* kViewWatchKey = "platform-blur-watch";
constexpr const char* kWindowWatchKey = "platform-blur-window-watch";

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  (*watch->on_blur)(watch->label);
  return FALSE;
}

// The web view is made before it is put into its window, so the window is
// known only once the view's top-level changes. The window owns its watch,
// so the handler's data lives exactly as long as the window.
void on_hierarchy_changed(GtkWidget* view, GtkWidget*, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(toplevel) || g_object_get_data(G_OBJECT(toplevel), kWindowWatchKey)) return;
  const auto* from_view = static_cast<Watch*>(g_object_get_data(G_OBJECT(view), kViewWatchKey));
  if (!from_view) return;
  auto* watch = new Watch(*from_view);
  g_object_set_data_full(G_OBJECT(toplevel), kWindowWatchKey, watch,
                         [](gpointer data) { delete static_cast<Watch*>(data); });
  g_signal_connect(toplevel, "focus-out-event", G_CALLBACK(on_focus_out), watch);
}

}  // namespace

void report_window_blur(WebViewHost& host, bridge::EventBus& events) {
  auto shared = std::make_shared<BlurCallback>(
      [&events](const std::string& label) { events.emit_to(label, bridge::kWindowBlurEvent, nullptr); });
  host.on_web_view_created([shared](WebKitWebView* view, const std::string& label) {
    g_object_set_data_full(G_OBJECT(view), kViewWatchKey, new Watch{label, shared},
                           [](gpointer data) { delete static_cast<Watch*>(data); });
    g_signal_connect(view, "hierarchy-changed", G_CALLBACK(on_hierarchy_changed), nullptr);
  });
}

}  // namespace platform
