// The host's commands with their bodies: what `dispatch_command` serves.
#pragma once

#include "platform/desktop/app/app_handle.h"
#include "src/commands/dispatch_command.h"

namespace vormix {

// Every command whose body is built into this host, asynchronous ones
// started on the application's async runtime.
CommandRegistry make_command_registry(platform::AppHandle app);

}  // namespace vormix
