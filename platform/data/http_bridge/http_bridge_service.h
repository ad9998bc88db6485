// The HTTP bridge behind the page bridge's router (service "http"): every
// call runs on a worker with the URL allow-list of its grant.
#pragma once

#include "platform/data/http_bridge/http_bridge.h"
#include "platform/bridge/service.h"

#include <memory>

namespace platform {

ServiceHandler http_bridge_service(std::shared_ptr<HttpBridge> http, WorkRunner run);

}  // namespace platform
