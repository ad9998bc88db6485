// The monitors of the display as a page sees them: name, position and size
// in physical pixels, and scale factor.
#pragma once

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

namespace platform {

// {"name", "position": {"x", "y"}, "size": {"width", "height"}, "scaleFactor"}
nlohmann::json monitor_json(GdkMonitor* monitor);
nlohmann::json all_monitors_json(GdkDisplay* display);
// The primary monitor, or the first when none is marked primary; null when none.
nlohmann::json primary_monitor_json(GdkDisplay* display);
// The monitor holding the larger part of `window`; null when none.
nlohmann::json current_monitor_json(GtkWindow* window);
// The monitor holding the point (physical pixels); null when none does.
nlohmann::json monitor_at_json(GdkDisplay* display, int x, int y);

}  // namespace platform
