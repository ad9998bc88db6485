// A window's loss of the keyboard focus, reported with the window's label,
// for every window whose web view `host` makes from now on.
#pragma once

#include <functional>
#include <string>

#include "platform/desktop/webview/web_view_host.h"

namespace platform {

void report_window_blur(WebViewHost& host, std::function<void(const std::string& label)> on_blur);

}  // namespace platform
