/*
 * Adapts the bridge's JSON entry point to the router; the captured shared pointer keeps the bridge
 * alive.
 */
#include "platform/data/sql_bridge/sql_bridge_service.h"

namespace platform {

ServiceHandler sql_bridge_service(std::shared_ptr<SqlBridge> sql, WorkRunner run) {
  return worker_service(std::move(run), [sql](const bridge::Call& call, const bridge::Scope&) {
    return sql->handle(call.command, call.args.value());
  });
}

}  // namespace platform
