// Opens a path or URL with the system through GIO: a URL or a file goes to
// its default handler; a desktop entry in an XDG applications folder is
// launched as the application it describes, and one anywhere else is
// refused (see trusted_desktop_entries.h). The target must fully match the open pattern (a regular
// expression, ".*" admits any text of one line).
#pragma once

#include <string>

namespace platform {

// Throws ShellBridgeError when the target does not match, is neither an
// absolute path nor a URL, is a desktop entry outside the applications
// folders, or GIO cannot launch it.
void open_with_system(const std::string& target, const std::string& pattern);

}  // namespace platform
