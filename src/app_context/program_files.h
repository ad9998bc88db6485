// The program's two executables, kept side by side: the launcher `vormix`,
// which users, the autostart entry and scripts start, and the host
// `vormix-host` with the toolkit and the web views, which the launcher
// replaces itself with unless a running instance takes the launch. The
// host's companions (the `mdfind` program, `resources`) lie beside both.
#pragma once

#include <filesystem>
#include <string>

namespace vormix {

inline constexpr const char* kLauncherFileName = "vormix";
inline constexpr const char* kHostFileName = "vormix-host";

// The host beside the launcher at `launcher`.
std::filesystem::path host_beside(const std::filesystem::path& launcher);

// What starts the program the way a user does: the launcher beside the host
// at `host`, or `host` itself when no launcher is there.
std::string launcher_beside(const std::string& host);

}  // namespace vormix
