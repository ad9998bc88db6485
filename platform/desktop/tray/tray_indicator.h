// The tray's indicator: a StatusNotifier item through libayatana-appindicator
// where the desktop has a StatusNotifier host, and otherwise a status icon
// that an XEmbed system tray (trayer, a window manager's own tray) embeds.
// The status icon is made here rather than by the library: the library names
// its shown icon, and GTK re-creates a shown status icon's window to name it
// while a resize of that window is still pending; GTK then counts one resize
// too many and reports "Gdk-CRITICAL ... gdk_window_thaw_toplevel_updates"
// at every start. Ours is never named. Main thread only.
#pragma once

#include <libayatana-appindicator/app-indicator.h>

namespace platform {

// A new indicator of `id` showing the icon `icon_name` from the folder
// `icon_folder`; its menu pops up on a click of the status icon.
AppIndicator* new_tray_indicator(const char* id, const char* icon_name, const char* icon_folder);

}  // namespace platform
