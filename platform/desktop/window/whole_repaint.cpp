#include "platform/desktop/window/whole_repaint.h"

namespace platform {
namespace {

// GDK asks here before it records an area of the window to paint (for an
// uncovered area too); the area grows to the whole window.
void widen_to_window(GdkWindow* window, cairo_region_t* region) {
  if (cairo_region_is_empty(region)) return;
  const cairo_rectangle_int_t whole{0, 0, gdk_window_get_width(window), gdk_window_get_height(window)};
  cairo_region_union_rectangle(region, &whole);
}

// Each X window the widget gets (a new one when its visual changes) asks.
void on_realize(GtkWidget* widget, gpointer) {
  gdk_window_set_invalidate_handler(gtk_widget_get_window(widget), widen_to_window);
}

}  // namespace

void repaint_whole(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  g_signal_connect(widget, "realize", G_CALLBACK(on_realize), nullptr);
  if (gtk_widget_get_realized(widget)) on_realize(widget, nullptr);
}

}  // namespace platform
