// The single-sign-on window: `oauth-window` shows the pages' single-sign-on
// start route and from there the account service's sign-in site; the host
// looks into it on the pages' request and sends it to the pages' success or
// failure route once the site has stored its outcome.
//
// The commands' bodies take the application handle and the app content
// origin; the `*_in` functions below do the work on the windows themselves,
// on the main thread, so tests can drive them without a running application.
#pragma once

#include <string>

#include "platform/desktop/app/app_handle.h"
#include "platform/desktop/webview/web_view_host.h"
#include "platform/desktop/window/window_descriptor.h"
#include "platform/desktop/window/window_manager.h"
#include "platform/bridge/reply.h"

namespace vormix {

inline constexpr const char* kOAuthWindowLabel = "oauth-window";
inline constexpr const char* kOAuthWindowTitle = "Authentication - SSO";
inline constexpr const char* kOAuthStartRoute = "#/oauth/google";
// Where the hand-over sends the window, after the app content origin.
inline constexpr const char* kOAuthSuccessRoute = "/#/oauth/success?access_token=";
inline constexpr const char* kOAuthFailureRoute = "/#/oauth/failure";

// `create_oauth_window` (asynchronous): makes the window, waits until it
// exists, starts the removal of every other site's stored web data, null.
platform::bridge::Reply create_oauth_window(platform::AppHandle app, const std::string& app_origin);
// `handle_remote_oauth_callback` (synchronous): evaluates the hand-over
// script in the page `oauth-window` shows; null at once.
platform::bridge::Reply handle_remote_oauth_callback(platform::AppHandle app, const std::string& app_origin);
// `clear_webview_data` (synchronous): the same removal, when `oauth-window`
// exists; null.
platform::bridge::Reply clear_webview_data(platform::AppHandle app, const std::string& app_origin);

// Every web view of a window labelled `oauth-window` may leave the account
// service's pages for the app content origin only through the success and
// failure routes. Call once, before the first window is made.
void guard_oauth_window_navigation(platform::WebViewHost& web_views, const std::string& app_origin);

// --- the work itself, main thread only ---------------------------------------

platform::WindowDescriptor oauth_window_descriptor(const std::string& app_origin);
// Makes the window and starts the removal; false when it could not be made
// (a window with that label exists), and then nothing is removed.
bool open_oauth_window_in(platform::WindowManager& windows, platform::WebViewHost& web_views,
                          const std::string& app_origin);
// Hands the script to the window's web view; false when there is no window.
bool run_hand_over_in(platform::WindowManager& windows, const std::string& app_origin);
// Starts the removal when the window exists; false when it does not.
bool clear_webview_data_in(platform::WindowManager& windows, platform::WebViewHost& web_views,
                           const std::string& app_origin);

// The hand-over script: the body of a function of one argument, `origin`.
// Constant text: the token never becomes part of any script source.
const char* hand_over_script();

}  // namespace vormix
