// The page bridge as one object: the router of the pages' calls and the event
// bus between the pages, made before any service registers and handed to
// each; then the WebKit transport that carries both into the web views,
// started once the main queue runs.
//
// Registration happens at start-up; afterwards `router`, `events` and
// `deliver` may be used from any thread. The object must outlive every page.
#pragma once

#include <atomic>
#include <memory>

#include "platform/bridge/event_bus.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/router.h"
#include "platform/bridge/webkit_bridge.h"
#include "platform/core/main_queue.h"

namespace platform::bridge {

class PageBridge {
 public:
  explicit PageBridge(PermissionTable permissions);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  Router& router() { return router_; }
  EventBus& events() { return events_; }

  // Makes the transport (once); events emitted before it exists reach no page,
  // as no page can have registered a receiver yet.
  WebKitBridge& start_transport(WebKitBridgeOptions options, MainQueue& main_queue);

 private:
  Router router_;
  EventBus events_;
  std::unique_ptr<WebKitBridge> transport_;
  std::atomic<WebKitBridge*> delivering_{nullptr};
};

}  // namespace platform::bridge
