/*
 * Builds the list of bridge commands that the pages may call. build_grants walks a table of
 * services and their commands, asks scope_of for the scope of each and lets grant add the windows
 * and the origin class that are the same throughout; it then appends a few repeated grants.
 * page_grants keeps the finished list for the life of the program, and page_permissions makes a
 * permission table from it. A new command without a scope needs only a table entry here, while one
 * with a scope also needs a case in scope_of.
 */
#include "src/app_context/permissions.h"

#include <string>

#include "build_config.h"
#include "platform/data/http_bridge/url_scope.h"
#include "platform/data/shell_bridge/shell_scope.h"

namespace vormix {

using platform::bridge::Grant;
using platform::bridge::OriginClass;
using platform::bridge::Scope;

namespace {

// One row of the table: a service and its commands. The pointers refer to string literals, so
// nothing here has to be freed.
struct CommandsOf {
  const char* service;
  std::vector<const char*> commands;
};

// The granted commands, by service.
const std::vector<CommandsOf>& granted_commands() {
  static const std::vector<CommandsOf> table = {
      {"app", {"name", "version", "framework_version"}},
      {"autostart", {"enable", "disable", "is_enabled"}},
      {"clipboard", {"write_text"}},
      {"dialog", {"open"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"global_shortcut", {"is_registered", "register", "register_all", "unregister", "unregister_all"}},
      {"http", {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body"}},
      {"menu",
       {"new", "create_default", "get", "items", "append", "prepend", "insert", "remove", "remove_at",
        "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_accelerator",
        "set_icon", "popup", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu",
        "set_as_windows_menu"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"shell", {"execute", "open", "spawn"}},
      {"sql", {"load", "execute", "select", "batch"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"create_window", "list", "toggle_devtools", "position", "size"}},
      {"window",
       {"list",
        "available_monitors",
        "current_monitor",
        "primary_monitor",
        "monitor_from_point",
        "cursor_position",
        "scale_factor",
        "theme",
        "title",
        "inner_position",
        "outer_position",
        "inner_size",
        "outer_size",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "center",
        "close",
        "hide",
        "show",
        "minimize",
        "unminimize",
        "toggle_maximize",
        "set_focus",
        "set_position",
        "set_size",
        "set_title",
        "start_dragging"}},
  };
  return table;
}

// The HTTP bridge's URL allow-list: the development origin of the account
// service (a build setting) and HTTPS anywhere.
// The four HTTP commands share one list.
const Scope& http_scope() {
  // Built at the first call. scope_of returns copies of this scope, but the patterns are held
  // through shared pointers, so the copies refer to the same two pattern objects.
  static const Scope scope{{std::make_shared<const platform::UrlPattern>(std::string(VORMIX_ACCOUNT_ORIGIN) + "/*"),
                            std::make_shared<const platform::UrlPattern>("https://**")},
                           {}};
  return scope;
}

// The program "mdfind" with any arguments.
Scope program_scope(const char* entry_name) {
  // The entry name differs between the two callers while the program is the same: "run-mdfind" for
  // execute and "spawn-mdfind" for spawn. Each call makes a new entry.
  return Scope{{std::make_shared<const platform::ShellScopeEntry>(entry_name, "mdfind",
                                                                  platform::ShellScopeEntry::Arguments::kAny)},
               {}};
}

// The strings must match the table's spelling exactly: a command renamed only there falls through
// to the empty scope without any error. "shell" "open" ends up there too, as do the commands of
// every service other than "http" and "shell".
Scope scope_of(const std::string& service, const std::string& command) {
  if (service == "http") return http_scope();
  if (service == "shell" && command == "execute") return program_scope("run-mdfind");
  if (service == "shell" && command == "spawn") return program_scope("spawn-mdfind");
  return {};
}

// The one place that sets the windows and the origin class, so a change here reaches every grant
// in the list. Each grant holds its own copy of the window labels.
Grant grant(std::string service, std::string command, Scope scope = {}) {
  return Grant{std::move(service), std::move(command),
               std::vector<std::string>(std::begin(kGrantedWindows), std::end(kGrantedWindows)),
               OriginClass::kLocalContent, std::move(scope)};
}

std::vector<Grant> build_grants() {
  std::vector<Grant> grants;
  for (const CommandsOf& entry : granted_commands()) {
    for (const char* command : entry.commands) {
      // One grant for each command, in table order. The "shell" row gives three: execute with the
      // "run-mdfind" entry, open with an empty scope and spawn with the "spawn-mdfind" entry.
      grants.push_back(grant(entry.service, command, scope_of(entry.service, command)));
    }
  }
  // Five commands are granted a second time by a second permission set, with
  // the same windows; the second menu "new" carries an entry for the item
  // "New", which the menu service does not consult.
  grants.push_back(grant("menu", "new", Scope{{std::make_shared<const MenuItemEntry>("New")}, {}}));
  // These four repeat table grants exactly, with an empty scope both times. Service and command
  // together are therefore no unique key in this list.
  grants.push_back(grant("menu", "set_as_app_menu"));
  grants.push_back(grant("webview", "toggle_devtools"));
  grants.push_back(grant("window", "is_focused"));
  grants.push_back(grant("window", "is_minimized"));
  return grants;
}

}  // namespace

const std::vector<Grant>& page_grants() {
  // Built once and const afterwards, so callers may keep the reference.
  static const std::vector<Grant> grants = build_grants();
  return grants;
}

// Makes a new table at each call, though the grants behind it are built only once.
platform::bridge::PermissionTable page_permissions() { return platform::bridge::PermissionTable(page_grants()); }

}  // namespace vormix
