/*
 * Builds the icon's path from the target of /proc/self/exe, so the working directory plays no
 * part; whether the file exists is not checked.
 */
#include "src/utilities/generic_icon.h"

#include <system_error>

namespace vormix {

std::filesystem::path generic_application_icon_source() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path() / "resources" / "generic-application-icon.icns";
}

}  // namespace vormix
