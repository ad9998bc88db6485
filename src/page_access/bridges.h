// The bridges and services the pages reach, registered in their fixed order
// (shell, process, dialog, HTTP, clipboard, SQL, global shortcuts, updater,
// start at login); `run` adds the tiler and, last, the single-instance guard.
#pragma once

#include "platform/bridge/page_bridge.h"
#include "platform/desktop/app/application.h"
#include "src/app_context/app_context.h"

namespace vormix {

// `context` is filled in before any plugin initialises.
void register_bridges(platform::Application& app, const AppContext& context, platform::bridge::PageBridge& bridge);

}  // namespace vormix
