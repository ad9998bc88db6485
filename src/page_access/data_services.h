// The bridges that move data for the pages, put behind the pages' router
// under their service names: "shell", "http", "sql", "global_shortcut" and
// "updater". Each is a plugin so `register_bridges` can place it in the
// host's fixed order; blocking work runs on the async runtime's workers.
#pragma once

#include "platform/bridge/page_bridge.h"
#include "platform/desktop/app/application.h"
#include "src/app_context/app_context.h"

namespace vormix {

platform::Plugin shell_plugin(const AppContext& context, platform::bridge::PageBridge& bridge);
platform::Plugin http_plugin(platform::bridge::PageBridge& bridge);
platform::Plugin sql_plugin(platform::bridge::PageBridge& bridge);
platform::Plugin global_shortcut_plugin(platform::bridge::PageBridge& bridge);
platform::Plugin updater_plugin(const AppContext& context, platform::bridge::PageBridge& bridge);

}  // namespace vormix
