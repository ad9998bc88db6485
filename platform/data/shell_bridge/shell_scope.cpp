/*
 * Decides whether a named program may run and with which arguments, and turns the answer into a
 * path and an argument vector. resolve goes through the deny list, then the allow list, then the
 * entry's argument check, and only then looks for the file, so a refused call never reaches the
 * file lookup. Entries sit behind shared pointers to const, so copies of a scope share them.
 */
#include "platform/data/shell_bridge/shell_scope.h"

#include "platform/data/shell_bridge/program_locator.h"

namespace platform {

ShellArgument ShellArgument::text(std::string fixed) {
  ShellArgument a;
  a.fixed_ = std::move(fixed);
  return a;
}

ShellArgument ShellArgument::matching(const std::string& validator) {
  ShellArgument a;
  try {
    a.validator_.emplace(validator);
  } catch (const std::regex_error&) {
    // Neither a text nor a validator: admits nothing.
  }
  return a;
}

bool ShellArgument::admits(const std::string& argument) const {
  if (fixed_) return *fixed_ == argument;
  // The whole argument has to match: "[a-z]+" admits "abc" but not "abc1".
  if (validator_) return std::regex_match(argument, *validator_);
  return false;
}

ShellScopeEntry::ShellScopeEntry(std::string name, std::string cmd, Arguments arguments)
    : name_(std::move(name)), cmd_(std::move(cmd)), arguments_(arguments) {}

ShellScopeEntry::ShellScopeEntry(std::string name, std::string cmd, std::vector<ShellArgument> listed)
    : name_(std::move(name)), cmd_(std::move(cmd)), arguments_(Arguments::kListed), listed_(std::move(listed)) {}

void ShellScopeEntry::check_arguments(const std::vector<std::string>& args) const {
  // Checked for every kind of entry, kAny included: the system reads an argument only up to its
  // first NUL, so the program would get a shorter text than the one checked here.
  for (const auto& a : args)
    if (a.find('\0') != std::string::npos) throw ShellBridgeError("an argument holds a NUL byte");
  switch (arguments_) {
    case Arguments::kAny:
      return;
    case Arguments::kListed:
      if (listed_.size() != args.size())
        throw ShellBridgeError("scope entry " + name_ + " takes " + std::to_string(listed_.size()) +
                               " arguments, not " + std::to_string(args.size()));
      for (size_t i = 0; i < args.size(); ++i)
        if (!listed_[i].admits(args[i]))
          throw ShellBridgeError("argument " + std::to_string(i) + " is not allowed by scope entry " + name_);
      return;
    case Arguments::kNone:
      break;
  }
  if (!args.empty()) throw ShellBridgeError("scope entry " + name_ + " takes no arguments");
}

ShellScope::ShellScope(const std::vector<ShellScopeEntry>& allow, const std::vector<ShellScopeEntry>& deny) {
  for (const auto& e : allow) allow_.push_back(std::make_shared<const ShellScopeEntry>(e));
  for (const auto& e : deny) deny_.push_back(std::make_shared<const ShellScopeEntry>(e));
}

ShellScope ShellScope::of(const bridge::Scope& scope) {
  ShellScope out;
  if (!bridge::typed_entries(scope, out.allow_, out.deny_))
    throw ShellBridgeError("scope entry that is not a program entry");
  return out;
}

ScopedProgram ShellScope::resolve(const std::string& name, const std::vector<std::string>& args) const {
  for (const auto& d : deny_)
    if (d->name() == name) throw ShellBridgeError("program not allowed on the configured scope: " + name);
  // The first entry of that name decides: if it refuses the arguments, the exception ends the
  // search and a second entry of the same name is not tried.
  for (const auto& entry : allow_) {
    if (entry->name() != name) continue;
    entry->check_arguments(args);
    auto path = locate_program(entry->cmd());
    if (!path) throw ShellBridgeError("program not found: " + entry->cmd());
    // For cmd "mdfind" and args {"-name", "x"}, argv becomes {"mdfind", "-name", "x"}, while path
    // holds the located file.
    ScopedProgram program{*path, {entry->cmd()}};
    program.argv.insert(program.argv.end(), args.begin(), args.end());
    return program;
  }
  throw ShellBridgeError("program not allowed on the configured scope: " + name);
}

}  // namespace platform
