/*
 * Switches a window between a see-through look and an opaque, rounded one. One watch per window
 * holds what was last applied; signals for compositing changes, new sizes and realization all lead
 * to apply, which compares that record with the present state and changes what differs. The window
 * owns the watch through its object data, so both end together.
 */
#include "platform/window/opaque_look.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

struct Watch {
  GtkWindow* window;
  WebKitWebView* view;
  OpaqueLook look;
  // This handler sits on the screen, which outlives the window, so it has to be disconnected by
  // hand when the watch goes.
  gulong screen_handler = 0;
  GdkScreen* screen = nullptr;
  // The size the current shape was made for; -1 means that a shape has yet to be made.
  int shaped_width = -1, shaped_height = -1;
  bool opaque = false;
};

constexpr const char* kWatchKey = "platform-opaque-look";

// Splits 0xRRGGBB into parts from 0 to 1: 0x336699 gives 0.2, 0.4 and 0.6, with full alpha.
GdkRGBA ground_of(const OpaqueLook& look) {
  return GdkRGBA{((look.ground_rgb >> 16) & 0xff) / 255.0, ((look.ground_rgb >> 8) & 0xff) / 255.0,
                 (look.ground_rgb & 0xff) / 255.0, 1.0};
}

void apply(Watch& watch) {
  GtkWidget* widget = GTK_WIDGET(watch.window);
  const bool opaque = !is_composited(widget);
  if (opaque != watch.opaque) {
    const GdkRGBA ground = opaque ? ground_of(watch.look) : GdkRGBA{0, 0, 0, 0};
    webkit_web_view_set_background_color(watch.view, &ground);
    watch.opaque = opaque;
    // Forgets the old size, so that a return to the opaque look shapes the window again even if
    // its size is unchanged.
    watch.shaped_width = watch.shaped_height = -1;
  }
  if (!opaque) {
    // A null region takes the shape away and gives the window back its full rectangle.
    gtk_widget_shape_combine_region(widget, nullptr);
    return;
  }
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  // size-allocate also comes when the size is the same, and building the mask again then would be
  // wasted work.
  if (width <= 1 || height <= 1 || (width == watch.shaped_width && height == watch.shaped_height)) return;
  cairo_region_t* region = rounded_region(width, height, watch.look.corner_radius);
  gtk_widget_shape_combine_region(widget, region);
  cairo_region_destroy(region);
  watch.shaped_width = width;
  watch.shaped_height = height;
}

void on_composited_changed(GdkScreen*, gpointer data) { apply(*static_cast<Watch*>(data)); }

void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) { apply(*static_cast<Watch*>(data)); }

void on_realize(GtkWidget*, gpointer data) { apply(*static_cast<Watch*>(data)); }

void forget(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->screen_handler) g_signal_handler_disconnect(watch->screen, watch->screen_handler);
  delete watch;
}

}  // namespace

bool is_composited(GtkWidget* widget) { return gdk_screen_is_composited(gtk_widget_get_screen(widget)); }

// The caller owns the region and must destroy it. The radius is limited to half the shorter side,
// so 16 on a window of 100 by 20 becomes 10.
cairo_region_t* rounded_region(int width, int height, int radius) {
  radius = std::clamp(radius, 0, std::min(width, height) / 2);
  cairo_region_t* region = cairo_region_create();
  for (int row = 0; row < radius; ++row) {
    // How far the outline stands in from the side at the middle of this row.
    const double from_centre = radius - row - 0.5;
    // With radius 8, row 0 gives 8 - sqrt(64 - 56.25), about 5.2, so the inset is 5; at width 100
    // the row starts at x = 5 and is 90 wide.
    const int inset = static_cast<int>(std::lround(radius - std::sqrt(radius * radius - from_centre * from_centre)));
    const cairo_rectangle_int_t top{inset, row, width - 2 * inset, 1};
    const cairo_rectangle_int_t bottom{inset, height - 1 - row, width - 2 * inset, 1};
    cairo_region_union_rectangle(region, &top);
    cairo_region_union_rectangle(region, &bottom);
  }
  // The rows between the corners keep the full width. With radius 0 this is the whole rectangle.
  const cairo_rectangle_int_t middle{0, radius, width, height - 2 * radius};
  cairo_region_union_rectangle(region, &middle);
  return region;
}

void keep_opaque_look(Window& window, const OpaqueLook& look) {
  auto* watch = new Watch{window.gtk_window(), window.web_view(), look};
  // The page starts see-through; the first look decides.
  watch->opaque = false;
  watch->screen = gtk_widget_get_screen(GTK_WIDGET(window.gtk_window()));
  watch->screen_handler = g_signal_connect(watch->screen, "composited-changed", G_CALLBACK(on_composited_changed), watch);
  g_object_set_data_full(G_OBJECT(window.gtk_window()), kWatchKey, watch, forget);
  g_signal_connect(window.gtk_window(), "size-allocate", G_CALLBACK(on_size_allocate), watch);
  g_signal_connect(window.gtk_window(), "realize", G_CALLBACK(on_realize), watch);
  // A window realized earlier will not send that signal now, so its look is applied at once.
  if (gtk_widget_get_realized(GTK_WIDGET(window.gtk_window()))) apply(*watch);
}

}  // namespace platform
