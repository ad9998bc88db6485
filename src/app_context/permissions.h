// The permissions of Vormix's pages: the bridge commands they may call. Every
// grant covers the windows "main", "oauth-window" and "palette" and only the
// app's own content; a few carry a scope that their service interprets.
//
// Service and command names, as the pages' bindings (pages/src/api/) send
// them:
//   app         name, version, framework_version
//   autostart   enable, disable, is_enabled
//   clipboard   write_text
//   dialog      open
//   event       emit, emit_to, listen, unlisten
//   global_shortcut  is_registered, register, register_all, unregister, unregister_all
//   http        fetch, fetch_cancel, fetch_send, fetch_read_body   (scope: URL patterns)
//   menu        new, create_default, get, items, append, prepend, insert, remove,
//               remove_at, text, set_text, is_enabled, set_enabled, is_checked,
//               set_checked, set_accelerator, set_icon, popup, set_as_app_menu,
//               set_as_window_menu, set_as_help_menu, set_as_windows_menu
//   path        basename, dirname, extname, is_absolute, join, normalize, resolve,
//               resolve_directory
//   process     restart
//   resources   close
//   shell       execute, open, spawn   (scope of execute and spawn: program entries)
//   sql         load, execute, select
//   tray        get_by_id, new, remove_by_id, set_icon, set_icon_as_template, set_menu,
//               set_show_menu_on_left_click, set_temp_dir_path, set_title, set_tooltip,
//               set_visible
//   updater     check, download, download_and_install, install
//   webview     create_window, list, toggle_devtools, position, size
//   window      list, available_monitors, current_monitor, primary_monitor,
//               monitor_from_point, cursor_position, scale_factor, theme, title,
//               inner_position, outer_position, inner_size, outer_size, is_closable,
//               is_decorated, is_enabled, is_focused, is_fullscreen, is_maximizable,
//               is_maximized, is_minimizable, is_minimized, is_resizable, is_visible,
//               center, close, hide, show, minimize, unminimize, toggle_maximize,
//               set_focus, set_position, set_size, set_title, start_dragging
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/bridge/permissions.h"

namespace vormix {

// The item a second grant of the menu service names; no service reads it.
struct MenuItemEntry : platform::bridge::ScopeEntry {
  explicit MenuItemEntry(std::string name) : item(std::move(name)) {}
  std::string item;
};

// The window labels that every grant lists.
inline constexpr const char* kGrantedWindows[] = {"main", "oauth-window", "palette"};

// Every grant, in service order; five commands appear twice (see the .cpp).
const std::vector<platform::bridge::Grant>& page_grants();

platform::bridge::PermissionTable page_permissions();

}  // namespace vormix
