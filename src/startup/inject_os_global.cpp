#include "src/startup/run.h"

namespace vormix {

const char* os_name() {
#if defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

void inject_os_global(WebKitWebView* view, WebKitLoadEvent) {
  // Fire and forget: a view that is going away fails quietly, and the next
  // load event tries again.
  const std::string script = std::string("window.OS='") + os_name() + "'";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vormix
