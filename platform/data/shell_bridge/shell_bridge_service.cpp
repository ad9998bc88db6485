/*
 * Wraps the bridge's handle as a router service, building scope and sink anew for each call. The
 * bus is kept as a bare pointer, so it must outlive the handler.
 */
#include "platform/data/shell_bridge/shell_bridge_service.h"

namespace platform {

ServiceHandler shell_bridge_service(std::shared_ptr<ShellBridge> shell,
                                    bridge::EventBus& events, WorkRunner run) {
  return worker_service(std::move(run), [shell, events = &events](const bridge::Call& call,
                                                                   const bridge::Scope& scope) {
    return shell->handle(call.command, call.args.value(), ShellScope::of(scope), event_sink(*events, call));
  });
}

}  // namespace platform
