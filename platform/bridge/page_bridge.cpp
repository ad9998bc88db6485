/*
 * Joins the router, the event bus and the WebKit transport: the bus's delivery callback reads an
 * atomic pointer that stays null, dropping messages, until start_transport has built the
 * transport.
 */
#include "platform/bridge/page_bridge.h"

#include <stdexcept>
#include <utility>

namespace platform::bridge {

PageBridge::PageBridge(PermissionTable permissions)
    : router_(std::move(permissions)), events_([this](std::uint64_t view, const std::string& message) {
        if (WebKitBridge* transport = delivering_.load()) transport->deliver(view, message);
      }) {}

// Cleared before the members are destroyed, so a delivery that starts later finds no transport.
PageBridge::~PageBridge() { delivering_.store(nullptr); }

WebKitBridge& PageBridge::start_transport(WebKitBridgeOptions options, MainQueue& main_queue) {
  if (transport_) throw std::logic_error("the page bridge's transport is already running");
  transport_ = std::make_unique<WebKitBridge>(std::move(options), router_, events_, main_queue);
  delivering_.store(transport_.get());
  return *transport_;
}

}  // namespace platform::bridge
