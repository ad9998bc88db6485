// The tray icon and its menu: toggle the palette, open the main window, quit.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop/tray/tray.h"

#include "platform/desktop/app/app_handle.h"

namespace vormix {

// Reads "./icons/tray_icon.png" (relative to the working directory), builds
// the menu and puts the icon up. An image that cannot be loaded is returned
// as the error "failed to load icon: <cause>", a menu that cannot be made as
// its own error (start-up then stops); a tray host that does not show the
// icon is ignored.
platform::Status create_tray(platform::AppHandle app);

// The menu, top to bottom.
std::vector<platform::TrayMenuEntry> tray_menu_entries();

// Carries out the chosen menu entry. Main thread.
void handle_tray_menu_event(platform::AppHandle app, const std::string& id);

}  // namespace vormix
