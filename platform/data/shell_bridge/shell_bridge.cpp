/*
 * Carries out the bridge's commands: handle checks the JSON arguments and passes them to open,
 * execute or spawn. Both run paths let the scope resolve the entry before a child exists, then
 * pump its output through callbacks: execute gathers whole streams and answers once, while spawn
 * answers with the pid and leaves the pumping to a detached thread that feeds the sink. The
 * methods are const and change no member, so calls share only the open pattern.
 */
#include "platform/data/shell_bridge/shell_bridge.h"

#include "platform/data/shell_bridge/child_process.h"
#include "platform/data/shell_bridge/system_opener.h"
#include "platform/data/sql_bridge/utf8_text.h"

#include <cstdint>
#include <memory>
#include <thread>

namespace platform {
namespace {

using nlohmann::json;

json exit_json(const ChildExit& e) {
  return {{"code", e.code ? json(*e.code) : json(nullptr)},
          {"signal", e.signal ? json(*e.signal) : json(nullptr)}};
}

// Null gives no arguments and a lone text gives one, so "-v" and ["-v"] mean the same; a number in
// the list is refused, not converted.
std::vector<std::string> args_from_json(const json& v) {
  std::vector<std::string> out;
  if (v.is_null()) return out;
  if (v.is_string()) return {v.get<std::string>()};
  if (!v.is_array()) throw ShellBridgeError("arguments must be a list of texts");
  for (const auto& a : v) {
    if (!a.is_string()) throw ShellBridgeError("arguments must be a list of texts");
    out.push_back(a.get<std::string>());
  }
  return out;
}

std::string text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string())
    throw ShellBridgeError(std::string("missing text argument \"") + key + "\"");
  return it->get<std::string>();
}

// Who the target comes from: the user ("user"), or else elsewhere.
OpenSource open_source(const json& args) {
  auto it = args.find("source");
  if (it == args.end() || it->is_null()) return OpenSource::kElsewhere;
  if (it->is_string() && it->get<std::string>() == "user") return OpenSource::kUser;
  throw ShellBridgeError("unknown source of a target to open: " + it->dump());
}

// The optional count of standard output lines a spawn hands on.
std::optional<std::size_t> line_limit(const json& args) {
  auto it = args.find("stdoutLines");
  if (it == args.end() || it->is_null()) return std::nullopt;
  // A float such as 2.0 is refused as well; 0 is valid and drops every line.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0)
    throw ShellBridgeError("stdoutLines must be a count of lines (0 or more)");
  return it->get<std::size_t>();
}

}  // namespace

void ShellBridge::open(const std::string& target, OpenSource source) const {
  open_with_system(target, open_pattern_, source);
}

json ShellBridge::execute(const std::string& name, const std::vector<std::string>& args,
                          const ShellScope& scope) const {
  ChildProcess child(scope.resolve(name, args));
  std::string out, err;
  bool too_large = false;
  auto keep = [&](std::string& into) {
    return [&](std::string_view chunk) {
      // The size is tested before the append, so a stream never grows past the limit. Passing it
      // only sets the flag: the pump keeps reading, and the run fails after the pump has returned.
      if (into.size() + chunk.size() > kMaxCapturedBytes) too_large = true;
      else into.append(chunk);
    };
  };
  ChildExit exit = child.pump(keep(out), keep(err));
  if (too_large)
    throw ShellBridgeError("program output is larger than the limit of " +
                           std::to_string(kMaxCapturedBytes) + " bytes");
  json result = exit_json(exit);
  // Converted once the stream is whole, so a character split between two chunks stays intact; the
  // JSON library by default throws on invalid UTF-8 when it writes text out.
  result["stdout"] = to_valid_utf8(out);
  result["stderr"] = to_valid_utf8(err);
  return result;
}

int ShellBridge::spawn(const std::string& name, const std::vector<std::string>& args,
                       const ShellScope& scope, EventSink sink, std::optional<std::size_t> stdout_lines) const {
  auto child = std::make_shared<ChildProcess>(scope.resolve(name, args));
  int pid = child->pid();
  // The thread shares ownership of the child and owns the sink, so both outlive this call. A
  // refused entry has already thrown above, on the caller's thread.
  std::thread([child, sink = std::move(sink), stdout_lines] {
    auto emit = [&](const char* event, json payload) {
      if (!sink) return;
      try {
        sink({{"event", event}, {"payload", std::move(payload)}});
      } catch (const std::exception&) {
        // A receiver that fails must not stop the reading (nor the process).
      }
    };
    // The lines of one read go out as one event: a program that prints
    // thousands of lines costs the page a few deliveries, not one per line.
    json out_lines = json::array(), err_lines = json::array();
    // Without a limit the counter starts at SIZE_MAX. With a limit of 2, a read of five lines
    // queues two and drops three, and later reads queue none.
    std::size_t out_left = stdout_lines.value_or(SIZE_MAX);
    LineSplitter out([&](std::string line) {
      if (out_left == 0) return;
      --out_left;
      out_lines.push_back(to_valid_utf8(line));
    });
    LineSplitter err([&](std::string line) { err_lines.push_back(to_valid_utf8(line)); });
    auto flush = [&](const char* event, json& lines) {
      if (lines.empty()) return;
      emit(event, std::move(lines));
      lines = json::array();
    };
    ChildExit exit = child->pump(
        [&](std::string_view c) {
          out.feed(c);
          flush("Stdout", out_lines);
        },
        [&](std::string_view c) {
          err.feed(c);
          flush("Stderr", err_lines);
        });
    // Finishing the splitters can still add lines, so they are flushed once more before
    // Terminated, which must stay the last event.
    out.finish();
    err.finish();
    flush("Stdout", out_lines);
    flush("Stderr", err_lines);
    emit("Terminated", exit_json(exit));
  }).detach();
  return pid;
}

json ShellBridge::handle(const std::string& command, const json& args, const ShellScope& scope,
                         EventSink sink) const {
  if (!args.is_object()) throw ShellBridgeError("arguments must be an object");
  if (command == "open") {
    open(text_arg(args, "path"), open_source(args));
    return nullptr;
  }
  if (command == "execute")
    return execute(text_arg(args, "program"), args_from_json(args.value("args", json())), scope);
  if (command == "spawn")
    return spawn(text_arg(args, "program"), args_from_json(args.value("args", json())), scope,
                 std::move(sink), line_limit(args));
  throw ShellBridgeError("unknown shell bridge command: " + command);
}

}  // namespace platform
