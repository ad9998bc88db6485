// A window's loss of the keyboard focus, emitted on the page bridge's event
// bus as "window:blur" to that window's label, for every window whose web
// view `host` makes from now on. `events` must outlive those windows.
#pragma once

#include <functional>
#include <string>

#include "platform/bridge/event_bus.h"
#include "platform/desktop/webview/web_view_host.h"

namespace platform {

void report_window_blur(WebViewHost& host, bridge::EventBus& events);

}  // namespace platform
