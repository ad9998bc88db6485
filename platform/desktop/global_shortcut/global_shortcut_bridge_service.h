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
#include "platform/data/sql_bridge/bridge_adapter.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

ServiceHandler global_shortcut_bridge_service(bridge::EventBus& events,
                                              std::string display_name = "");

// The same service, and a way to release every binding that the pages of
// one window made. A page that ends without unbinding (its web process
// died) leaves grabs whose presses reach no one; releasing them lets the
// page that replaces it bind its keys anew, and leaves unbound those that
// no page asks for again.
struct GlobalShortcutBridge {
  ServiceHandler handler;
  std::function<void(const std::string& window_label)> release_window;
};
GlobalShortcutBridge make_global_shortcut_bridge(bridge::EventBus& events, std::string display_name = "");

}  // namespace platform
