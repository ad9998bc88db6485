// The global-shortcut service behind the page bridge's router (service
// "global_shortcut"). The X connection opens at the first call. Calls are
// queued in the order they arrive (a page asks "is registered?", then
// unbinds and binds without waiting in between), never reordered by worker
// threads. A press or release of a binding ({"shortcut": accelerator,
// "state": "Pressed" | "Released"}) goes to the event that the registering
// call named in its "event" argument, delivered to the registering page's
// window.
#pragma once

#include "platform/desktop/global_shortcut/global_shortcut_service.h"
#include "platform/bridge/service.h"

#include <memory>

namespace platform {

ServiceHandler global_shortcut_bridge_service(bridge::EventBus& events,
                                              std::string display_name = "");

}  // namespace platform
