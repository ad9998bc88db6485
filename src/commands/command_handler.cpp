/*
 * Each host command becomes a router handler that checks the caller's origin, decodes the
 * arguments, runs the body and answers through the responder. The command table decides which
 * arguments are read, in which order, and whether the work happens inline or in a spawned task.
 * Both ways end in the same run step, so decoding errors and exceptions from a body are reported
 * alike. Handlers keep a reference to their table entry, which works because the table is a static
 * that is never changed.
 */
#include "src/commands/command_handler.h"

#include <exception>

#include "platform/bridge/call_arguments.h"

namespace vormix {

using platform::bridge::Call;
using platform::bridge::Responder;

// The order of the argument rules is a contract with the bodies, which read by position: for
// toggle_window_tile, index 0 is the target text and index 1 the process id.
const std::vector<HostCommand>& host_commands() {
  using enum CommandRun;
  static const std::vector<HostCommand> table = {
      {"log_frontend", kSynchronous, {{"content", ArgumentType::kText, true}}},
      {"read_resource",
       kSynchronous,
       {{"model", ArgumentType::kText, true}, {"id", ArgumentType::kText, true}}},
      {"macos_app_icon", kSynchronous, {{"appPath", ArgumentType::kText, true}}},
      {"clear_webview_data", kSynchronous, {}},
      {"handle_remote_oauth_callback", kSynchronous, {}},
      {"get_vormix_pid", kAsynchronous, {}},
      {"get_focused_window_pid", kAsynchronous, {}},
      {"toggle_window_tile",
       kAsynchronous,
       {{"target", ArgumentType::kText, true}, {"target_pid", ArgumentType::kProcessId, false}}},
      {"create_oauth_window", kAsynchronous, {}},
      {"remote_run_pending_migrations", kAsynchronous, {}},
      {"remote_revert_latest_migration", kAsynchronous, {}},
  };
  return table;
}

const HostCommand* find_host_command(std::string_view name) {
  // The result points into the static table, so callers may keep it for the life of the program.
  for (const HostCommand& command : host_commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

platform::Result<std::vector<ArgumentValue>> decode_arguments(const HostCommand& command, const Call& call) {
  std::vector<ArgumentValue> out;
  out.reserve(command.arguments.size());
  // The argument readers report bad input by throwing ArgumentError. The first one ends the loop
  // and its text becomes the failure, so no partly filled list is returned.
  try {
    for (const ArgumentRule& arg : command.arguments) {
      const std::string key(arg.key);
      switch (arg.type) {
        case ArgumentType::kText:
          out.emplace_back(platform::args::text(call, key, platform::args::kAnyLength));
          break;
        case ArgumentType::kProcessId: {
          std::optional<std::int32_t> pid = platform::args::optional_int32(call, key);
          // An absent id is an error only for a required rule. Otherwise -1 keeps the slot filled
          // and later positions unshifted; a page that sends -1 itself looks the same to the body.
          if (!pid && arg.required) {
            throw platform::args::ArgumentError(platform::args::describe(call, key, "missing required process id"));
          }
          out.emplace_back(pid.value_or(-1));
          break;
        }
      }
    }
  } catch (const platform::args::ArgumentError& e) {
    return platform::Result<std::vector<ArgumentValue>>::failure(e.what());
  }
  return out;
}

std::string not_local_content_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command);
  text.append(" is not allowed for this page: only the app's own pages may call it");
  return text;
}

namespace {

// Decodes, runs the body and answers; on the calling thread.
void run_command(const HostCommand& command, const CommandBody& body, const platform::AppHandle& app,
                 const Call& call, const Responder& respond) {
  auto arguments = decode_arguments(command, call);
  if (!arguments) {
    respond.reject(arguments.message());
    return;
  }
  CommandInput input{app, std::move(arguments.value())};
  try {
    respond.send(body(input));
  } catch (const std::exception& e) {
    // A body that throws must not take the main thread or a worker with it.
    respond.reject(std::string("Command ") + std::string(command.name) + " failed: " + e.what());
  }
}

}  // namespace

platform::bridge::Router::CommandHandler command_handler(const HostCommand& command, CommandBody body,
                                                         platform::AppHandle app, platform::WorkRunner spawn) {
  // The handler owns the body, the handle and the way to start a task; the
  // table's entry lives as long as the program.
  return [&command, body = std::move(body), app, spawn = std::move(spawn)](const Call& call, const Responder& respond) {
    // The origin is checked before decoding or spawning, so a refused call costs no task and
    // learns nothing about its arguments.
    if (!call.origin.local_content) {
      respond.reject(not_local_content_text(command.name));
      return;
    }
    if (command.run == CommandRun::kSynchronous) {
      run_command(command, body, app, call, respond);
      return;
    }
    // The task owns copies of all it needs: the call does not outlive this
    // handler's return.
    spawn([&command, body, app, call, respond] { run_command(command, body, app, call, respond); });
  };
}

}  // namespace vormix
