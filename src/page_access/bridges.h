// The bridges and services the pages reach, registered in their fixed order
// (shell, process, dialog, HTTP, clipboard, SQL, global shortcuts, updater,
// start at login); the single-instance guard comes last, from `run`.
#pragma once

#include "platform/bridge/page_bridge.h"
#include "platform/desktop/app/application.h"
#include "src/startup/app_context.h"

namespace vormix {

// `context` is filled in before any plugin initialises.
void register_bridges(platform::Application& app, const AppContext& context, platform::bridge::PageBridge& bridge);

}  // namespace vormix
