#include "platform/data/shell_bridge/shell_scope.h"

#include "platform/data/shell_bridge/program_locator.h"

#include <regex>

namespace platform {
namespace {

using nlohmann::json;

std::vector<ShellScopeEntry> entries_from_json(const json& list, const char* what) {
  std::vector<ShellScopeEntry> out;
  if (list.is_null()) return out;
  if (!list.is_array()) throw ShellBridgeError(std::string("scope ") + what + " must be a list");
  for (const auto& e : list) {
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string())
      throw ShellBridgeError("scope entry without \"name\": " + e.dump());
    ShellScopeEntry entry;
    entry.name = e["name"].get<std::string>();
    if (e.contains("cmd") && e["cmd"].is_string()) entry.cmd = e["cmd"].get<std::string>();
    entry.args = e.contains("args") ? e["args"] : json(false);
    out.push_back(std::move(entry));
  }
  return out;
}

bool argument_matches(const json& rule, const std::string& arg) {
  if (rule.is_string()) return rule.get<std::string>() == arg;
  if (rule.is_object() && rule.contains("validator") && rule["validator"].is_string()) {
    try {
      return std::regex_match(arg, std::regex(rule["validator"].get<std::string>()));
    } catch (const std::regex_error&) {
      return false;  // a validator that does not compile admits nothing
    }
  }
  return false;
}

void check_arguments(const ShellScopeEntry& entry, const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a.find('\0') != std::string::npos) throw ShellBridgeError("an argument holds a NUL byte");
  const json& rule = entry.args;
  if (rule.is_boolean() && rule.get<bool>()) return;
  if (rule.is_array()) {
    if (rule.size() != args.size())
      throw ShellBridgeError("scope entry " + entry.name + " takes " + std::to_string(rule.size()) +
                             " arguments, not " + std::to_string(args.size()));
    for (size_t i = 0; i < args.size(); ++i)
      if (!argument_matches(rule[i], args[i]))
        throw ShellBridgeError("argument " + std::to_string(i) + " is not allowed by scope entry " +
                               entry.name);
    return;
  }
  if (!args.empty()) throw ShellBridgeError("scope entry " + entry.name + " takes no arguments");
}

}  // namespace

ShellScope::ShellScope(std::vector<ShellScopeEntry> allow, std::vector<ShellScopeEntry> deny)
    : allow_(std::move(allow)), deny_(std::move(deny)) {}

ShellScope ShellScope::from_json(const json& scope) {
  if (scope.is_null()) return {};
  if (!scope.is_object()) throw ShellBridgeError("scope must be an object");
  return ShellScope(entries_from_json(scope.value("allow", json()), "allow"),
                    entries_from_json(scope.value("deny", json()), "deny"));
}

ScopedProgram ShellScope::resolve(const std::string& name, const std::vector<std::string>& args) const {
  for (const auto& d : deny_)
    if (d.name == name) throw ShellBridgeError("program not allowed on the configured scope: " + name);
  for (const auto& entry : allow_) {
    if (entry.name != name) continue;
    check_arguments(entry, args);
    auto path = locate_program(entry.cmd);
    if (!path) throw ShellBridgeError("program not found: " + entry.cmd);
    ScopedProgram program{*path, {entry.cmd}};
    program.argv.insert(program.argv.end(), args.begin(), args.end());
    return program;
  }
  throw ShellBridgeError("program not allowed on the configured scope: " + name);
}

}  // namespace platform
