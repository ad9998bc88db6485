#include "platform/desktop/window/opaque_look.h"

#include "platform/desktop/window/window_focus.h"

namespace platform {
namespace {

struct Watch {
  GtkWindow* window;
  WebKitWebView* view;
  OpaqueLook look;
  gulong screen_handler = 0;
  GdkScreen* screen = nullptr;
  bool opaque = false;
};

constexpr const char* kWatchKey = "platform-opaque-look";

GdkRGBA ground_of(const OpaqueLook& look) {
  return GdkRGBA{((look.ground_rgb >> 16) & 0xff) / 255.0, ((look.ground_rgb >> 8) & 0xff) / 255.0,
                 (look.ground_rgb & 0xff) / 255.0, 1.0};
}

bool has_alpha(GtkWidget* widget) { return gdk_visual_get_depth(gtk_widget_get_visual(widget)) == 32; }

// A window manager that prevents focus stealing gives a newly mapped window
// no focus of its own accord; asked once the window is mapped, it does.
gboolean take_focus_once_mapped(GtkWidget* widget, GdkEvent*, gpointer view) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(take_focus_once_mapped), view);
  present_with_focus(GTK_WINDOW(widget), GTK_WIDGET(view));
  return FALSE;
}

// The visual decides whether the alpha of the page can count at all. On an X
// server without a compositing manager a window with an alpha channel is
// drawn as if it had none, so such a window takes the screen's ordinary
// visual instead. A window that
// exists on the server gets the other visual by being made anew there.
void choose_visual(Watch& watch, bool composited) {
  GtkWidget* widget = GTK_WIDGET(watch.window);
  GdkScreen* screen = gtk_widget_get_screen(widget);
  GdkVisual* wanted = composited ? gdk_screen_get_rgba_visual(screen) : gdk_screen_get_system_visual(screen);
  if (!wanted || wanted == gtk_widget_get_visual(widget)) return;
  const bool realized = gtk_widget_get_realized(widget);
  const bool shown = gtk_widget_get_visible(widget);
  const bool focused = shown && has_keyboard_focus(watch.window);
  // The window made anew keeps its place and the keyboard: the window
  // manager would place a new window where it likes.
  int x = 0, y = 0;
  if (shown) gtk_window_get_position(watch.window, &x, &y);
  if (shown) gtk_widget_hide(widget);
  if (realized) gtk_widget_unrealize(widget);
  gtk_widget_set_visual(widget, wanted);
  gtk_widget_set_app_paintable(widget, composited);
  if (realized) gtk_widget_realize(widget);
  if (shown) gtk_window_move(watch.window, x, y);
  if (focused) g_signal_connect(widget, "map-event", G_CALLBACK(take_focus_once_mapped), watch.view);
  if (shown) gtk_widget_show(widget);
}

// The ground under the page, for the visual the window has.
void paint(Watch& watch) {
  const bool opaque = !has_alpha(GTK_WIDGET(watch.window));
  if (opaque == watch.opaque) return;
  const GdkRGBA ground = opaque ? ground_of(watch.look) : GdkRGBA{0, 0, 0, 0};
  webkit_web_view_set_background_color(watch.view, &ground);
  watch.opaque = opaque;
}

void apply(Watch& watch) {
  choose_visual(watch, is_composited(GTK_WIDGET(watch.window)));
  paint(watch);
}

void on_composited_changed(GdkScreen*, gpointer data) { apply(*static_cast<Watch*>(data)); }

void on_realize(GtkWidget*, gpointer data) { paint(*static_cast<Watch*>(data)); }

void forget(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->screen_handler) g_signal_handler_disconnect(watch->screen, watch->screen_handler);
  delete watch;
}

}  // namespace

bool is_composited(GtkWidget* widget) { return gdk_screen_is_composited(gtk_widget_get_screen(widget)); }

void keep_opaque_look(Window& window, const OpaqueLook& look) {
  auto* watch = new Watch{window.gtk_window(), window.web_view(), look};
  // The page starts see-through; the first look decides.
  watch->opaque = false;
  const bool composited = is_composited(GTK_WIDGET(window.gtk_window()));
  watch->screen = gtk_widget_get_screen(GTK_WIDGET(window.gtk_window()));
  watch->screen_handler = g_signal_connect(watch->screen, "composited-changed", G_CALLBACK(on_composited_changed), watch);
  g_object_set_data_full(G_OBJECT(window.gtk_window()), kWatchKey, watch, forget);
  g_signal_connect(window.gtk_window(), "realize", G_CALLBACK(on_realize), watch);
  choose_visual(*watch, composited);
  paint(*watch);
}

}  // namespace platform
