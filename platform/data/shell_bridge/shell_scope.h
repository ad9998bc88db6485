// The shell bridge's program scope: named entries such as "spawn-mdfind"
// (program "mdfind", any arguments). A page names an entry; the entry's
// program runs with the page's arguments. An entry takes no arguments, any
// arguments, or exactly a listed number of them, each a fixed text or a
// text that a regular expression matches in full. A program is never named
// by the page directly.
#pragma once

#include "platform/bridge/scope.h"

#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class ShellBridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One listed argument: a fixed text, or a validator the whole argument must
// match. A validator that does not compile admits nothing.
class ShellArgument {
 public:
  static ShellArgument text(std::string fixed);
  static ShellArgument matching(const std::string& validator);
  bool admits(const std::string& argument) const;

 private:
  std::optional<std::string> fixed_;
  std::optional<std::regex> validator_;
};

// A grant of the shell bridge carries its entries as scope entries; a deny
// entry needs only its name.
class ShellScopeEntry : public bridge::ScopeEntry {
 public:
  enum class Arguments { kNone, kAny, kListed };

  ShellScopeEntry(std::string name, std::string cmd, Arguments arguments = Arguments::kNone);
  ShellScopeEntry(std::string name, std::string cmd, std::vector<ShellArgument> listed);

  const std::string& name() const { return name_; }
  const std::string& cmd() const { return cmd_; }
  // Throws ShellBridgeError when the entry does not take `args`.
  void check_arguments(const std::vector<std::string>& args) const;

 private:
  std::string name_;
  std::string cmd_;
  Arguments arguments_;
  std::vector<ShellArgument> listed_;
};

// What runs: the resolved program file and the argument vector (argv[0] is
// the entry's cmd).
struct ScopedProgram {
  std::string path;
  std::vector<std::string> argv;
};

class ShellScope {
 public:
  ShellScope() = default;
  explicit ShellScope(const std::vector<ShellScopeEntry>& allow, const std::vector<ShellScopeEntry>& deny = {});
  // The entries a call's grants carry, shared, not parsed again. Throws
  // ShellBridgeError when an entry is not a program entry.
  static ShellScope of(const bridge::Scope& scope);

  // Finds the entry `name`, checks `args` against it and resolves its
  // program (beside the running program first, then PATH). Throws
  // ShellBridgeError for an unknown name, refused arguments or a program
  // that cannot be found.
  ScopedProgram resolve(const std::string& name, const std::vector<std::string>& args) const;

 private:
  std::vector<std::shared_ptr<const ShellScopeEntry>> allow_;
  std::vector<std::shared_ptr<const ShellScopeEntry>> deny_;
};

}  // namespace platform
