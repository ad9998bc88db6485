// The platform services on windows, web views, paths, the application, the
// process, the clipboard, the file dialog and start at login, put behind the
// pages' router under their service names ("window", "webview", "path",
// "app", "process", "dialog", "clipboard", "autostart"). Each is a plugin,
// so `register_bridges` can place it in the host's fixed order.
#pragma once

#include "platform/bridge/page_bridge.h"
#include "platform/desktop/app/application.h"
#include "src/app_context/app_context.h"

namespace vormix {

// The framework's own window, web-view, path and application-information
// services, the windows' focus-loss reports and the single-sign-on window's
// navigation doors.
platform::Plugin framework_services_plugin(const AppContext& context, platform::bridge::PageBridge& bridge);
platform::Plugin process_plugin(platform::bridge::PageBridge& bridge);
platform::Plugin dialog_plugin(platform::bridge::PageBridge& bridge);
platform::Plugin clipboard_plugin(platform::bridge::PageBridge& bridge);
// Start at login with the argument "--vormix-autolaunch".
platform::Plugin autostart_plugin(const AppContext& context, platform::bridge::PageBridge& bridge);

}  // namespace vormix
