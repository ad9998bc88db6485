/*
 * Builds the plugins that put the shell, HTTP, SQL, global shortcut and updater services behind
 * the pages' router. Each function returns a plugin whose callback creates the service object and
 * registers it under the name the pages call. Services that may block receive a runner that passes
 * their tasks to the async runtime, and those that report back to the pages also receive the
 * bridge's events. The shell and updater callbacks read `context` by reference when they run, so
 * it must still exist and be filled in by then.
 */
#include "src/page_access/data_services.h"

#include <memory>
#include <utility>

#include "build_config.h"
#include "platform/core/runtime/async_runtime.h"
#include "platform/data/http_bridge/http_bridge_service.h"
#include "platform/data/shell_bridge/shell_bridge_service.h"
#include "platform/data/sql_bridge/sql_bridge_service.h"
#include "platform/data/updater/updater_service.h"
#include "platform/desktop/app/app_handle.h"
#include "platform/desktop/global_shortcut/global_shortcut_bridge_service.h"
#include "platform/desktop/webview/web_view_host.h"
#include "src/database/mod.h"
#include "src/page_access/ipc_bridge.h"

namespace vormix {

using platform::bridge::PageBridge;

namespace {

// The returned function keeps its own copy of the app handle, because a service goes on using it
// after the plugin callback has returned.
platform::WorkRunner workers(platform::AppHandle app) {
  return [app](std::function<void()> task) { app.runtime().spawn(std::move(task)); };
}

}  // namespace

// The pattern is read inside the callback, not when the plugin is made, so a configuration filled
// in between the two still takes effect.
platform::Plugin shell_plugin(const AppContext& context, PageBridge& bridge) {
  return service_plugin("shell", bridge, [&context](platform::AppHandle app, PageBridge& bridge) {
    auto shell = std::make_shared<platform::ShellBridge>(context.config.shell_open_pattern);
    bridge.router().register_service("shell", platform::shell_bridge_service(shell, bridge.events(), workers(app)));
  });
}

// Needs neither configuration nor the bridge's events: its service gets only the bridge object and
// the worker runner.
platform::Plugin http_plugin(PageBridge& bridge) {
  return service_plugin("http", bridge, [](platform::AppHandle app, PageBridge& bridge) {
    bridge.router().register_service(
        "http", platform::http_bridge_service(std::make_shared<platform::HttpBridge>(), workers(app)));
  });
}

platform::Plugin sql_plugin(PageBridge& bridge) {
  return service_plugin("sql", bridge, [](platform::AppHandle app, PageBridge& bridge) {
    // The pages open exactly the two files the host migrates, and nothing else.
    auto sql = std::make_shared<platform::SqlBridge>(std::vector<std::filesystem::path>{
        database::get_database_path(database::kPrimary, app.paths()),
        database::get_database_path(database::kCache, app.paths())});
    bridge.router().register_service("sql", platform::sql_bridge_service(sql, workers(app)));
  });
}

platform::Plugin global_shortcut_plugin(PageBridge& bridge) {
  // No shortcut and no handler at start: the pages register every one.
  return service_plugin("global-shortcut", bridge, [](platform::AppHandle app, PageBridge& bridge) {
    // The factory returns two parts that belong together: the handler, which goes to the router,
    // and `release_window`, which goes to the callback below. Each is moved out once, so
    // `shortcuts` must not be used after that. Unlike the other services here, this one is given
    // no worker runner.
    platform::GlobalShortcutBridge shortcuts = platform::make_global_shortcut_bridge(bridge.events());
    bridge.router().register_service("global_shortcut", std::move(shortcuts.handler));
    // A page whose web process died cannot hear its keys any more; the page
    // loaded in its place binds them again.
    app.web_views().on_web_process_terminated(
        [release = std::move(shortcuts.release_window)](WebKitWebView*, const std::string& label) {
          // Passes on only the window's label, so the shortcuts to release are chosen by window
          // and not by the web view object.
          release(label);
        });
  });
}

platform::Plugin updater_plugin(const AppContext& context, PageBridge& bridge) {
  return service_plugin("updater", bridge, [&context](platform::AppHandle app, PageBridge& bridge) {
    // The settings are copied into a configuration of the updater's own, so later changes to
    // `context` do not reach an updater that already exists.
    platform::UpdaterConfig config;
    config.endpoints = context.config.updater.endpoints;
    config.pubkey = context.config.updater.pubkey;
    config.current_version = context.config.version;
    // Development and test builds update from the local stand-in.
    config.plain_http_allowed = !VORMIX_RELEASE_BUILD;
    auto updater = std::make_shared<platform::Updater>(config);
    // The updater is shared with its service, which keeps it alive after this callback ends.
    bridge.router().register_service("updater", platform::updater_service(updater, bridge.events(), workers(app)));
  });
}

}  // namespace vormix
