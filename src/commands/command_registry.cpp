/*
 * Binds each command name to the function that does its work and returns the filled registry. The
 * small lambdas adapt decoded, positional arguments and the application handle to what each
 * function takes. Whether a command runs inline or through the spawn function given here is set in
 * the command table, not in this list.
 */
#include "src/commands/command_registry.h"

#include "platform/desktop/app/app_handle.h"
#include "platform/core/runtime/async_runtime.h"
#include "src/commands/log_frontend.h"
#include "src/commands/macos_app_icon.h"
#include "src/commands/read_resource.h"
#include "src/commands/remote_migrations.h"
#include "src/commands/tiler.h"
#include "src/startup/app_context.h"
#include "src/commands/oauth.h"

namespace vormix {

CommandRegistry make_command_registry(platform::AppHandle app) {
  // The spawn function holds its own copy of the handle, so it does not depend on this function's
  // parameter.
  CommandRegistry registry(app, [app](std::function<void()> task) { app.runtime().spawn(std::move(task)); });

  // add accepts only names found in the command table, so the spelling must match it exactly. The
  // logging function returns nothing, hence the null answer.
  registry.add("log_frontend", [](const CommandInput& in) {
    log_frontend(in.text(0));
    return platform::bridge::Reply::resolve(nullptr);
  });
  registry.add("read_resource",
               [](const CommandInput& in) { return read_resource(in.text(0), in.text(1)); });
  registry.add("macos_app_icon",
               [](const CommandInput& in) { return macos_app_icon(in.app_handle.paths(), in.text(0)); });
  registry.add("get_vormix_pid", [](const CommandInput&) { return tiler::get_vormix_pid(); });
  registry.add("get_focused_window_pid", [](const CommandInput&) { return tiler::get_focused_window_pid(); });
  // Position 1 holds -1 when the page left out target_pid.
  registry.add("toggle_window_tile",
               [](const CommandInput& in) { return tiler::toggle_window_tile(in.text(0), in.process_id(1)); });
  registry.add("remote_run_pending_migrations", [](const CommandInput& in) {
    return remote_run_pending_migrations(in.app_handle.paths());
  });
  registry.add("remote_revert_latest_migration", [](const CommandInput& in) {
    return remote_revert_latest_migration(in.app_handle.paths());
  });
  registry.add("create_oauth_window",
               [](const CommandInput& in) { return create_oauth_window(in.app_handle, app_content_origin()); });
  registry.add("handle_remote_oauth_callback",
               [](const CommandInput& in) { return handle_remote_oauth_callback(in.app_handle, app_content_origin()); });
  registry.add("clear_webview_data",
               [](const CommandInput& in) { return clear_webview_data(in.app_handle, app_content_origin()); });
  return registry;
}

}  // namespace vormix
