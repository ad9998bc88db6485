/*
 * Describes GDK monitors as JSON for a page. GDK gives a monitor's geometry in logical units, so
 * its position and size are multiplied by that monitor's own scale factor. The primary, current
 * and point lookups only choose a monitor and leave its description to monitor_json, which turns a
 * null monitor into JSON null.
 */
#include "platform/desktop/window_service/monitors.h"

namespace platform {

nlohmann::json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // GDK returns a null model when it knows none, and a JSON string cannot be built from a null
  // pointer, so the name becomes JSON null instead.
  return {{"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
          {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
          {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
          {"scaleFactor", scale}};
}

nlohmann::json all_monitors_json(GdkDisplay* display) {
  auto list = nlohmann::json::array();
  const int n = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < n; ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return list;
}

nlohmann::json primary_monitor_json(GdkDisplay* display) {
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor_json(monitor);
}

nlohmann::json current_monitor_json(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window) return nullptr;
  return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window));
}

nlohmann::json monitor_at_json(GdkDisplay* display, int x, int y) {
  const int n = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int s = gdk_monitor_get_scale_factor(monitor);
    // The right and bottom edges are exclusive, so neighbours do not both claim a point: with two
    // monitors 1920 wide side by side at scale 1, x = 1920 belongs to the second.
    if (x >= area.x * s && x < (area.x + area.width) * s && y >= area.y * s && y < (area.y + area.height) * s)
      return monitor_json(monitor);
  }
  return nullptr;
}

}  // namespace platform
