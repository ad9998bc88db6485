#include "src/startup/kept_sign_in.h"

#include <webkit2/webkit2.h>

#include "platform/desktop/webview/local_storage_mirror.h"
#include "src/app_context/app_context.h"

namespace vormix {

namespace {

// The key the pages store the token under.
constexpr const char* kAccessTokenKey = "user_access_token";
constexpr const char* kHandlerName = "vormixKeptSignIn";

}  // namespace

platform::Plugin kept_sign_in_plugin() {
  return {"kept-sign-in", [](platform::AppHandle app, bool&) {
            // Lives as long as the process: web views may report to it until the end.
            auto* mirror = new platform::LocalStorageMirror({app_content_origin(), kAccessTokenKey,
                                                             app.paths().app_data_dir() / kKeptSignInFile,
                                                             kHandlerName});
            app.web_views().on_web_view_created(
                [mirror](WebKitWebView* view, const std::string&) { mirror->attach(view); });
            return platform::Status::success();
          }};
}

}  // namespace vormix
