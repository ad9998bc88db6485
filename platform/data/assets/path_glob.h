#pragma once
// Matching absolute paths against globs, component by component.
//
// "**" stands for any number of path components (none included); within a
// component "*", "?" and "[...]" work as in the shell. No wildcard ever
// matches a component that begins with ".": such a component must be
// spelled out in the glob.
#include <string_view>

namespace platform {

bool path_glob_matches(std::string_view glob, std::string_view path);

}  // namespace platform
