// The eleven host commands on the pages' router, each under its name with
// its body, the way every service is registered there.
#pragma once

#include "platform/bridge/router.h"
#include "platform/desktop/app/app_handle.h"

namespace vormix {

// Asynchronous commands start their tasks on the application's async runtime.
void register_host_commands(platform::bridge::Router& router, platform::AppHandle app);

}  // namespace vormix
