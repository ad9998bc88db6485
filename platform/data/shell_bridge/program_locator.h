// Finds the file of a program named by a scope entry. A bare name is looked
// for beside the running program first (helpers built with it live there),
// then in the absolute directories of PATH. An absolute path is taken as it
// stands; a relative path with a slash is never resolved.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> locate_program(const std::string& cmd);

}  // namespace platform
