/*
 * Finds the resource folder through /proc/self/exe and names the icon in it.
 */
#include "src/utilities/resources.h"

#include <system_error>

namespace vormix {

std::filesystem::path resource_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path() / "resources";
}

std::filesystem::path generic_application_icon_source() {
  const std::filesystem::path dir = resource_dir();
  // Appending to an empty folder would give a relative path, looked up in the working directory.
  if (dir.empty()) return {};
  return dir / "generic-application-icon.icns";
}

}  // namespace vormix
