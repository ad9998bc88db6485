// The host's own commands: the table of the eleven names with how each runs
// and what it takes, the decoding of a call's arguments, and
// `dispatch_command`, the handler that the bridge gives every call addressed
// to the host. Pure C++: the bodies and the task runner are handed in, so
// all of it runs in a test without a web view.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/desktop/app/app_handle.h"
#include "platform/bridge/call.h"
#include "platform/bridge/reply.h"
#include "platform/bridge/router.h"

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

// Decodes the call's arguments in the command's order into `out`, with the
// argument reader the services use (texts of any length). Returns the
// invalid-arguments rejection text of the first argument that fails, or
// nothing on success. Keys the command does not take are ignored.
std::optional<std::string> decode_arguments(const HostCommand& command, const platform::bridge::Call& call,
                                            std::vector<ArgumentValue>& out);

// What a body receives: the application handle (never from the page) and
// the decoded arguments in command order.
struct CommandInput {
  platform::AppHandle app_handle;
  std::vector<ArgumentValue> arguments;

  const std::string& text(std::size_t i) const { return std::get<std::string>(arguments.at(i)); }
  std::int32_t process_id(std::size_t i) const { return std::get<std::int32_t>(arguments.at(i)); }
};

using CommandBody = std::function<platform::bridge::Reply(const CommandInput&)>;

// The registry: the bodies that exist, the application handle they get and
// the way asynchronous commands start their tasks. Fixed after start-up.
class CommandRegistry {
 public:
  using Spawn = std::function<void(std::function<void()>)>;

  CommandRegistry(platform::AppHandle app_handle, Spawn spawn);

  // `name` must be one of the eleven; returns false otherwise.
  bool add(std::string_view name, CommandBody body);
  const CommandBody* body(std::string_view name) const;
  std::vector<std::string> names() const;

  const platform::AppHandle& app_handle() const { return app_handle_; }
  void spawn(std::function<void()> task) const { spawn_(std::move(task)); }

 private:
  platform::AppHandle app_handle_;
  Spawn spawn_;
  std::map<std::string, CommandBody, std::less<>> bodies_;
};

// The rejection of a host command called by content other than the app's own.
std::string not_local_content_text(std::string_view command);

// Returns false at once when the name is not one of the registered commands
// (the bridge then answers command-not-found). Otherwise answers the call
// (synchronous commands before returning, asynchronous ones from their task)
// and returns true.
bool dispatch_command(const CommandRegistry& registry, const platform::bridge::Call& call,
                      const platform::bridge::Responder& respond);

// Puts every command of the registry on the router under its name, answered
// by dispatch_command. The registry must outlive the router's use.
void register_host_commands(platform::bridge::Router& router, const CommandRegistry& registry);

}  // namespace vormix
