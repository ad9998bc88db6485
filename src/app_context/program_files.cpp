/*
 * Finds either executable from the path of the other by keeping the directory and changing the
 * file name.
 */
#include "src/app_context/program_files.h"

#include <unistd.h>

namespace vormix {

std::filesystem::path host_beside(const std::filesystem::path& launcher) {
  return launcher.parent_path() / kHostFileName;
}

std::string launcher_beside(const std::string& host) {
  const auto launcher = std::filesystem::path(host).parent_path() / kLauncherFileName;
  // An empty host would yield a bare "vormix", looked up in the working directory, so it is
  // returned as it is.
  if (host.empty() || ::access(launcher.c_str(), X_OK) != 0) return host;
  return launcher.string();
}

}  // namespace vormix
