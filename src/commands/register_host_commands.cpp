/*
 * Binds command names to small lambdas that unpack positional arguments and call the function that
 * does the work. Each binding passes through one local helper, which looks up the command's entry
 * by name, wraps the body with command_handler and hands the result to the router. The application
 * handle and its worker runner go to every handler.
 */
#include "src/commands/register_host_commands.h"

#include <string>
#include <utility>

#include "src/commands/command_handler.h"
#include "src/commands/log_frontend.h"
#include "src/commands/macos_app_icon.h"
#include "src/commands/oauth.h"
#include "src/commands/read_resource.h"
#include "src/commands/remote_migrations.h"
#include "src/commands/tiler.h"
#include "src/app_context/app_context.h"

namespace vormix {

using platform::bridge::Reply;

void register_host_commands(platform::bridge::Router& router, platform::AppHandle app) {
  const platform::WorkRunner spawn = app.workers();
  auto add = [&](std::string_view name, CommandBody body) {
    // The name must be one that find_host_command knows, because the result is dereferenced at
    // once. A new command needs its entry there before it can be added here.
    const HostCommand& command = *find_host_command(name);
    router.register_command(std::string(name), command_handler(command, std::move(body), app, spawn));
  };

  add("log_frontend", [](const CommandInput& in) {
    log_frontend(in.text(0));
    return Reply::resolve(nullptr);
  });
  add("read_resource", [](const CommandInput& in) { return read_resource(in.text(0), in.text(1)); });
  add("macos_app_icon", [](const CommandInput& in) { return macos_app_icon(in.app_handle.paths(), in.text(0)); });
  add("get_vormix_pid", [](const CommandInput&) { return tiler::get_vormix_pid(); });
  add("get_focused_window_pid", [](const CommandInput&) { return tiler::get_focused_window_pid(); });
  // The argument order is part of the call: position 0 is the target and position 1 the process
  // id.
  add("toggle_window_tile",
      [](const CommandInput& in) { return tiler::toggle_window_tile(in.text(0), in.process_id(1)); });
  add("remote_run_pending_migrations",
      [](const CommandInput& in) { return remote_run_pending_migrations(in.app_handle.paths()); });
  add("remote_revert_latest_migration",
      [](const CommandInput& in) { return remote_revert_latest_migration(in.app_handle.paths()); });
  // The origin is read when the command runs, not when it is registered.
  add("create_oauth_window",
      [](const CommandInput& in) { return create_oauth_window(in.app_handle, app_content_origin()); });
  add("handle_remote_oauth_callback",
      [](const CommandInput& in) { return handle_remote_oauth_callback(in.app_handle, app_content_origin()); });
  add("clear_webview_data",
      [](const CommandInput& in) { return clear_webview_data(in.app_handle, app_content_origin()); });
}

}  // namespace vormix
