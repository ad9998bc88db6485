// The shell bridge's program scope: entries such as
//   {"name": "spawn-mdfind", "cmd": "mdfind", "args": true}
// A page names an entry; the entry's program runs with the page's arguments.
// "args" is true (any arguments), false or absent (none), or a list whose
// items are fixed texts or {"validator": "<regular expression>"}, one per
// argument. A program is never named by the page directly.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class ShellBridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ShellScopeEntry {
  std::string name;
  std::string cmd;
  nlohmann::json args;  // true, false/null, or a list as described above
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
  explicit ShellScope(std::vector<ShellScopeEntry> allow, std::vector<ShellScopeEntry> deny = {});
  // From a grant's scope: {"allow": [entry, ..], "deny": [entry, ..]}.
  static ShellScope from_json(const nlohmann::json& scope);

  // Finds the entry `name`, checks `args` against it and resolves its
  // program (beside the running program first, then PATH). Throws
  // ShellBridgeError for an unknown name, refused arguments or a program
  // that cannot be found.
  ScopedProgram resolve(const std::string& name, const std::vector<std::string>& args) const;

 private:
  std::vector<ShellScopeEntry> allow_;
  std::vector<ShellScopeEntry> deny_;
};

}  // namespace platform
