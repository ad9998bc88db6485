// The updater behind the page bridge's router (service "updater"). Download
// progress ({"event": "Started" | "Progress" | "Finished", "data": ..}) goes
// to the event the call names in its "event" argument, if any.
#pragma once

#include "platform/bridge/service.h"
#include "platform/data/updater/updater.h"

#include <memory>

namespace platform {

ServiceHandler updater_service(std::shared_ptr<Updater> updater, bridge::EventBus& events,
                               WorkRunner run);

}  // namespace platform
