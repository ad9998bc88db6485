#include "platform/desktop/window_service/window_drag.h"

namespace platform {

bool start_dragging(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  int root_x = 0, root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  // The page's mouse press reached the web process, not this one, so there
  // is no current event here: the pointer's position and "now" stand in.
  gdk_window_begin_move_drag_for_device(gdk_window, pointer, 1, root_x, root_y, gtk_get_current_event_time());
  return true;
}

}  // namespace platform
