// The shell bridge behind the page bridge's router (service "shell"). A
// spawned program's events ({"event": "Stdout" | "Stderr" | "Terminated",
// "payload": ..}) go to the event the call names in its "event" argument,
// delivered to the calling page's window.
#pragma once

#include "platform/data/shell_bridge/shell_bridge.h"
#include "platform/bridge/service.h"

#include <memory>

namespace platform {

ServiceHandler shell_bridge_service(std::shared_ptr<ShellBridge> shell,
                                    bridge::EventBus& events, WorkRunner run);

}  // namespace platform
