// The pages' way into the host: the bridge that every web view gets, the
// router behind it with the page permissions, the host's own commands
// (dispatch_command) and the event bus between the pages.
//
// Services register with `ipc_router()` during start-up, before the first
// page calls. `ipc_events()` is there once the plugin has initialised.
#pragma once

#include <functional>
#include <string>

#include "platform/desktop/app/application.h"
#include "platform/bridge/event_bus.h"
#include "platform/bridge/router.h"

namespace vormix {

// The message handler, script world and DOM event names that the pages'
// bindings (pages/src/api/core.ts, events.ts) use.
inline constexpr const char* kIpcHandlerName = "ipc";
inline constexpr const char* kIpcWorldName = "vormix-ipc";

platform::bridge::Router& ipc_router();
platform::bridge::EventBus& ipc_events();

// Attaches the bridge to every web view the application makes and installs
// dispatch_command as the handler of the host's own commands.
platform::Plugin ipc_bridge_plugin();

// A plugin whose start only puts services behind `ipc_router()` and so
// cannot fail.
platform::Plugin service_plugin(std::string name, std::function<void(platform::AppHandle)> install);

}  // namespace vormix
