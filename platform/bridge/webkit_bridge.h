// The WebKit transport of the bridge: a script message handler with reply in
// every web view, whose calls go to the router with the calling web view's
// id, window label and whether its page is local content; and delivery of
// event-bus messages into the pages.
//
// Local content: the web view's current URI has exactly the local origin
// ("scheme://host", no user info, no port unless the origin names one), and
// the call comes from the top frame's document, which only the relay (see
// relay_script.h) can vouch for.
//
// Main thread only, except `deliver`, which may be called from any thread.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/bridge/event_bus.h"
#include "platform/bridge/relay_script.h"
#include "platform/bridge/router.h"
#include "platform/core/main_queue.h"
#include "platform/core/origin.h"

namespace platform::bridge {

struct WebKitBridgeOptions {
  std::string local_origin;       // e.g. "app://localhost"
  std::string world_name = "ipc";
  RelayNames names = {"ipc", "ipc:request", "ipc:reply", "ipc:event", "__ipcDeliver", "ipc:label-request",
                      "ipc:label"};
};

class WebKitBridge {
 public:
  // Registers `events` with the router as the service "event"; the bus's
  // deliveries must come to `deliver`, and both must outlive the bridge.
  WebKitBridge(WebKitBridgeOptions options, Router& router, EventBus& events, MainQueue& main_queue);
  ~WebKitBridge();
  WebKitBridge(const WebKitBridge&) = delete;
  WebKitBridge& operator=(const WebKitBridge&) = delete;

  // Installs the relay and the handler in `view` (before it loads a page) and
  // remembers its window label. A view whose user content manager another
  // attached view already uses is refused: its calls could not be told apart.
  bool attach(WebKitWebView* view, const std::string& label);

  // Hands an event-bus message to the page in the attached view `view_id`;
  // from any thread.
  void deliver(std::uint64_t view_id, const std::string& message);

  // The id of an attached view (0 when not attached).
  std::uint64_t id_of(WebKitWebView* view) const;

  bool is_local_content(WebKitWebView* view) const;

 private:
  struct View;
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer view);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer view);
  static void on_view_gone(gpointer view, GObject* where_the_object_was);

  void handle_message(View& view, JSCValue* value, WebKitScriptMessageReply* reply);
  void deliver_now(std::uint64_t view_id, const std::vector<std::string>& messages);
  void deliver_pending();
  void forget(std::uint64_t view_id);

  WebKitBridgeOptions options_;
  Router& router_;
  MainQueue& main_queue_;
  EventBus& events_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::unique_ptr<View>> views_;
  // Set while the bridge lives; deliveries queued from other threads check it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Deliveries from other threads wait here, in order, for one main-queue
  // task that hands each view its waiting messages in one script call: a
  // program's output streamed line by line costs one call into the page per
  // burst instead of one per line.
  std::mutex pending_mutex_;
  std::vector<std::pair<std::uint64_t, std::string>> pending_;
};

}  // namespace platform::bridge
