#include "src/commands/oauth.h"

#include <glib.h>

#include <future>

#include "platform/core/main_queue.h"
#include "platform/desktop/webview_service/navigation_guard.h"
#include "platform/desktop/webview_service/website_data_removal.h"

namespace vormix {
namespace {

// The script runs in a world of its own, so nothing the shown site does to
// its own globals (Storage, location, console) changes what it reads or does.
constexpr const char* kHandOverWorld = "vormix-oauth-hand-over";

constexpr const char* kHandOverScript = R"js(
let storage;
try {
  storage = window.localStorage;
} catch (e) {
  return null;
}
const success = storage.getItem("vormix-oauth-success");
if (!success) return null;
const token = storage.getItem("vormix-oauth-access-token");
if (success === "true" && token) {
  window.location.href = origin + "/#/oauth/success?access_token=" + token;
  return null;
}
console.error("Something went wrong!");
window.location.href = origin + "/#/oauth/failure";
return null;
)js";

void start_removal(platform::WebViewHost& web_views, const std::string& app_origin) {
  platform::remove_website_data_except(web_views.data_manager(), app_origin);
}

// Runs `work` on the main thread and waits for its result; called from a
// worker of the async runtime (or, in tests, from the main thread itself).
template <typename Work>
auto on_main_thread(platform::MainQueue& queue, Work work) -> decltype(work()) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  std::promise<decltype(work())> done;
  auto result = done.get_future();
  queue.async([&] { done.set_value(work()); });
  return result.get();
}

}  // namespace

const char* hand_over_script() { return kHandOverScript; }

platform::WindowDescriptor oauth_window_descriptor(const std::string& app_origin) {
  platform::WindowDescriptor d;  // every other property: the window service's default
  d.label = kOAuthWindowLabel;
  d.url = app_origin + "/index.html" + kOAuthStartRoute;
  d.title = kOAuthWindowTitle;
  d.width = 1280;
  d.height = 720;
  return d;
}

bool open_oauth_window_in(platform::WindowManager& windows, platform::WebViewHost& web_views,
                          const std::string& app_origin) {
  if (!windows.create(oauth_window_descriptor(app_origin))) return false;
  start_removal(web_views, app_origin);
  return true;
}

bool run_hand_over_in(platform::WindowManager& windows, const std::string& app_origin) {
  platform::Window* window = windows.get(kOAuthWindowLabel);
  if (!window) return false;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "origin", "s", app_origin.c_str());
  // Neither the outcome nor a failure to deliver the script is reported.
  webkit_web_view_call_async_javascript_function(window->web_view(), kHandOverScript, -1,
                                                 g_variant_dict_end(&arguments), kHandOverWorld, nullptr, nullptr,
                                                 nullptr, nullptr);
  return true;
}

bool clear_webview_data_in(platform::WindowManager& windows, platform::WebViewHost& web_views,
                           const std::string& app_origin) {
  if (!windows.get(kOAuthWindowLabel)) return false;
  start_removal(web_views, app_origin);
  return true;
}

void guard_oauth_window_navigation(platform::WebViewHost& web_views, const std::string& app_origin) {
  web_views.on_web_view_created([app_origin](WebKitWebView* view, const std::string& label) {
    if (label != kOAuthWindowLabel) return;
    platform::guard_navigation(view, {app_origin, {app_origin + kOAuthFailureRoute}, {app_origin + kOAuthSuccessRoute}});
  });
}

platform::bridge::Reply create_oauth_window(platform::AppHandle app, const std::string& app_origin) {
  // A second request while the window exists makes nothing and removes
  // nothing: the sign-in already under way goes on undisturbed.
  on_main_thread(app.main_queue(), [&] { return open_oauth_window_in(app.windows(), app.web_views(), app_origin); });
  return platform::bridge::Reply::resolve(nullptr);
}

platform::bridge::Reply handle_remote_oauth_callback(platform::AppHandle app, const std::string& app_origin) {
  run_hand_over_in(app.windows(), app_origin);
  return platform::bridge::Reply::resolve(nullptr);
}

platform::bridge::Reply clear_webview_data(platform::AppHandle app, const std::string& app_origin) {
  clear_webview_data_in(app.windows(), app.web_views(), app_origin);
  return platform::bridge::Reply::resolve(nullptr);
}

}  // namespace vormix
