/*
 * A call is served in steps: its name is looked up in the fixed command table, then in the
 * registry of bodies, then its origin is checked, and only then are its arguments decoded and the
 * body run. Synchronous commands do this last part on the calling thread, the others in a task
 * started by the registry. Tasks hold pointers to the table entry and to the body inside the
 * registry, so the registry must stay in place, with its bodies unchanged, while calls are served.
 * Decoding reports its errors as text, and exceptions from a body become rejections.
 */
#include "src/commands/dispatch_command.h"

#include <exception>
#include <limits>

namespace vormix {

using nlohmann::json;
using platform::bridge::Call;
using platform::bridge::CallArgs;
using platform::bridge::Responder;

// Built on the first call and constant afterwards, so pointers to its entries stay valid. Bodies
// read arguments by their position in these lists, so reordering a list means changing its body
// too.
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
  for (const HostCommand& command : host_commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

namespace {

std::string invalid(const HostCommand& command, std::string_view key, std::string_view reason) {
  std::string text = "Invalid argument ";
  text.append(key);
  text.append(" of command ");
  text.append(command.name);
  text.append(": ");
  text.append(reason);
  return text;
}

// A JSON integer within the signed 32-bit range. Fractions, and numbers
// written with a fraction or an exponent, are not process ids.
std::optional<std::int32_t> as_process_id(const json& value) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // The unsigned test must come first, because is_number_integer is also true for unsigned values.
  // Read as a signed 64-bit number, 18446744073709551615 would turn into -1 and pass the range
  // check. Here 2147483647 is accepted and 2147483648 is not.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(kMax)) return static_cast<std::int32_t>(v);
    return std::nullopt;
  }
  // Negative numbers arrive here: -5 is returned as it is, -2147483649 falls through to no value,
  // and so does 5.0, which JSON parsing stores as a float.
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v >= kMin && v <= kMax) return static_cast<std::int32_t>(v);
  }
  return std::nullopt;
}

// Words for the "got ..." part of a rejection. An integer outside the 32-bit range is reported as
// "a number", since its kind was right and only its size was not.
const char* type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::number_float: return "a number with a fraction or exponent";
    default: return "a number";
  }
}

}  // namespace

std::optional<std::string> decode_arguments(const HostCommand& command, const CallArgs& args,
                                            std::vector<ArgumentValue>& out) {
  // Whatever the caller had in the vector is dropped. After a failure it holds the arguments
  // decoded before the bad one, so it is to be used only when no error is returned.
  out.clear();
  out.reserve(command.arguments.size());
  for (const ArgumentRule& arg : command.arguments) {
    // Checked inside the loop, so a command that takes no arguments accepts a raw payload and
    // ignores it.
    if (args.is_raw()) {
      return invalid(command, arg.key, "expected a JSON object holding it, got raw bytes");
    }
    const json& object = args.value();
    // Stays null both when the key is missing and when the payload is not an object, so an array
    // is reported as a missing key.
    const json* value = nullptr;
    if (object.is_object()) {
      if (auto it = object.find(arg.key); it != object.end()) value = &*it;
    }
    switch (arg.type) {
      case ArgumentType::kText:
        if (!value) return invalid(command, arg.key, "the required key is missing");
        // A JSON null is present but not a string, so it is refused as "expected a text, got
        // null".
        if (!value->is_string()) {
          return invalid(command, arg.key, std::string("expected a text, got ") + type_name(*value));
        }
        out.emplace_back(value->get<std::string>());
        break;
      case ArgumentType::kProcessId:
        // For a process id, null counts as left out. The -1 pushed for an optional one keeps the
        // positions that bodies index by.
        if (!value || value->is_null()) {
          if (arg.required) return invalid(command, arg.key, "the required key is missing");
          out.emplace_back(std::int32_t{-1});
          break;
        }
        if (auto pid = as_process_id(*value)) {
          out.emplace_back(*pid);
          break;
        }
        return invalid(command, arg.key,
                       std::string("expected an integer from -2147483648 to 2147483647, got ") +
                           type_name(*value));
    }
  }
  return std::nullopt;
}

CommandRegistry::CommandRegistry(platform::AppHandle app_handle, Spawn spawn)
    : app_handle_(app_handle), spawn_(std::move(spawn)) {}

// An empty function is refused like an unknown name, so a stored body can be called without a
// check. Adding a name again replaces its earlier body.
bool CommandRegistry::add(std::string_view name, CommandBody body) {
  const HostCommand* command = find_host_command(name);
  if (!command || !body) return false;
  bodies_[std::string(command->name)] = std::move(body);
  return true;
}

// The map's transparent comparison allows the lookup without building a string. The pointer leads
// into a map node, which stays put when other names are added.
const CommandBody* CommandRegistry::body(std::string_view name) const {
  auto it = bodies_.find(name);
  return it == bodies_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  // Names come out in the map's alphabetical order, not in table order.
  for (const auto& [name, body] : bodies_) out.push_back(name);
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
                 const CallArgs& args, const Responder& respond) {
  CommandInput input{app, {}};
  // Decodes straight into the input the body will get; on an error the body is not run.
  if (auto error = decode_arguments(command, args, input.arguments)) {
    respond.reject(*error);
    return;
  }
  try {
    respond.send(body(input));
  } catch (const std::exception& e) {
    // A body that throws must not take the main thread or a worker with it.
    respond.reject(std::string("Command ") + std::string(command.name) + " failed: " + e.what());
  }
}

}  // namespace

bool dispatch_command(const CommandRegistry& registry, const Call& call, const Responder& respond) {
  const HostCommand* command = find_host_command(call.command);
  // A name that is in the table but has no body is treated like an unknown one: the result is
  // false and the responder is left untouched.
  const CommandBody* body = command ? registry.body(command->name) : nullptr;
  if (!body) return false;

  // Comes after the lookup, so a page from elsewhere gets this rejection only for registered
  // commands; for other names the caller sees false.
  if (!call.origin.local_content) {
    respond.reject(not_local_content_text(command->name));
    return true;
  }
  if (command->run == CommandRun::kSynchronous) {
    run_command(*command, *body, registry.app_handle(), call.args, respond);
    return true;
  }
  // The task owns copies of all it needs: the registry outlives every task,
  // the call does not.
  registry.spawn([command, body, app = registry.app_handle(), args = call.args, respond] {
    run_command(*command, *body, app, args, respond);
  });
  // True means the call was taken on; the answer may still be pending in the task.
  return true;
}

void register_host_commands(platform::bridge::Router& router, const CommandRegistry& registry) {
  for (const std::string& name : registry.names()) {
    // The handler refers to the registry and looks the body up afresh on each call, by the name in
    // the call.
    router.register_command(name, [&registry](const Call& call, const Responder& respond) {
      dispatch_command(registry, call, respond);
    });
  }
}

}  // namespace vormix
