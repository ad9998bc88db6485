// The host's own commands: the table of the eleven names with how each runs
// and what it takes, the decoding of a call's arguments, and the router
// handler that answers a command's calls: only the app's own pages, inline
// or as a task, with the decoded arguments. Pure C++: the body and the task
// runner are handed in, so all of it runs in a test without a web view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/desktop/app/app_handle.h"
#include "platform/bridge/call.h"
#include "platform/bridge/reply.h"
#include "platform/bridge/router.h"
#include "platform/core/result.h"

namespace vormix {

enum class CommandRun { kSynchronous, kAsynchronous };
enum class ArgumentType { kText, kProcessId };

struct ArgumentRule {
  std::string_view key;
  ArgumentType type;
  bool required;
};

struct HostCommand {
  std::string_view name;
  CommandRun run;
  std::vector<ArgumentRule> arguments;  // in decoding order
};

// The eleven commands, in table order.
const std::vector<HostCommand>& host_commands();
// Exact, whole-name match; nullptr for any other name.
const HostCommand* find_host_command(std::string_view name);

// A decoded argument: a text, or a process id (-1 when left out or null).
using ArgumentValue = std::variant<std::string, std::int32_t>;

// Decodes the call's arguments in the command's order, with the argument
// reader the services use (texts of any length). Fails with the
// invalid-arguments rejection text of the first argument that fails. Keys
// the command does not take are ignored.
platform::Result<std::vector<ArgumentValue>> decode_arguments(const HostCommand& command,
                                                              const platform::bridge::Call& call);

// What a body receives: the application handle (never from the page) and
// the decoded arguments in command order.
struct CommandInput {
  platform::AppHandle app_handle;
  std::vector<ArgumentValue> arguments;

  const std::string& text(std::size_t i) const { return std::get<std::string>(arguments.at(i)); }
  std::int32_t process_id(std::size_t i) const { return std::get<std::int32_t>(arguments.at(i)); }
};

using CommandBody = std::function<platform::bridge::Reply(const CommandInput&)>;

// The rejection of a host command called by content other than the app's own.
std::string not_local_content_text(std::string_view command);

// The handler to register on the router under the name of `command`, an
// entry of host_commands() (the handler keeps a reference). A call from
// content other than the app's own is rejected at once and runs nothing.
// Otherwise a synchronous command decodes its arguments, runs `body` and
// answers before the handler returns; an asynchronous one does all of that
// in a task started with `spawn`. A body that throws is answered with a
// rejection that names the command.
platform::bridge::Router::CommandHandler command_handler(const HostCommand& command, CommandBody body,
                                                         platform::AppHandle app, platform::WorkRunner spawn);

}  // namespace vormix
