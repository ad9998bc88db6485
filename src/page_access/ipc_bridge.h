// The pages' way into the host: the page bridge (router with the page
// permissions, and the event bus between the pages) that every web view
// gets, with the host's own commands on its router.
//
// `run` makes the page bridge once, with the page permissions, before any
// plugin; each plugin that puts a service behind it is handed the bridge.
#pragma once

#include <functional>
#include <string>

#include "platform/bridge/page_bridge.h"
#include "platform/desktop/app/application.h"

namespace vormix {

// The message handler, script world and DOM event names that the pages'
// bindings (pages/src/api/core.ts, events.ts) use.
inline constexpr const char* kIpcHandlerName = "ipc";
inline constexpr const char* kIpcWorldName = "vormix-ipc";

// Starts the bridge's transport in every web view the application makes and
// registers the eleven host commands on its router.
platform::Plugin ipc_bridge_plugin(platform::bridge::PageBridge& bridge);

// A plugin whose start only puts services behind `bridge` and so cannot fail.
platform::Plugin service_plugin(std::string name, platform::bridge::PageBridge& bridge,
                                std::function<void(platform::AppHandle, platform::bridge::PageBridge&)> install);

}  // namespace vormix
