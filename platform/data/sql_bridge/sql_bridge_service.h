// The SQL bridge behind the page bridge's router (service "sql"): every call
// runs on a worker.
#pragma once

#include "platform/bridge/service.h"
#include "platform/data/sql_bridge/sql_bridge.h"

#include <memory>

namespace platform {

ServiceHandler sql_bridge_service(std::shared_ptr<SqlBridge> sql, WorkRunner run);

}  // namespace platform
