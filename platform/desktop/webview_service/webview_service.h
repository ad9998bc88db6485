// The web-view service: windows with a web view made at a page's request
// ("create_window" with a label and options), the list of web views, their
// place and size in their window, and the developer tools.
//
// A window's page location may be relative (resolved against the content
// base, so "#/settings" opens the content's start page at that route) or an
// absolute URI of the content's own scheme, http or https. A label that a
// window already has is refused: the call is rejected and the refusal is
// reported through `on_refused`, so the page's handle of that label hears
// of it. Main thread only: the bridge delivers calls there.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge/call.h"
#include "platform/bridge/event_bus.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"
#include "platform/desktop/window/window_descriptor.h"

namespace platform {

class MainQueue;
class WindowManager;

struct WebViewServiceOptions {
  std::string content_base;  // e.g. "app://localhost/"; relative locations resolve against it
};

class WebViewService {
 public:
  // A refused creation is also emitted on `events` as "window:created-error"
  // (payload: the refusal text) to the asking page's handle of the label it
  // asked for. `events` must outlive the service.
  WebViewService(WindowManager& windows, MainQueue& main_queue, WebViewServiceOptions options,
                 bridge::EventBus& events);

  void handle(const bridge::Call& call, const bridge::Scope& scope, const bridge::Responder& respond);

  // Labels: 1 to 128 characters of letters, digits and - / : _
  static bool valid_label(const std::string& label);
  // The absolute location of a page's `url` option (empty: the content
  // base). Empty when it is not one this service opens.
  static std::string resolve_location(const std::string& content_base, const std::string& url);
  // The window a page asks for. Throws args::ArgumentError on a bad option.
  static WindowDescriptor descriptor_from(const bridge::Call& call, const std::string& label,
                                          const nlohmann::json& options, const std::string& content_base);

 private:
  void create_window(const bridge::Call& call, const bridge::Responder& respond);

  WindowManager& windows_;
  MainQueue& main_queue_;
  WebViewServiceOptions options_;
  bridge::EventBus& events_;
};

}  // namespace platform
