// The platform's generic application icon, the icon of a bundle that has
// none of its own.
#pragma once

#include <filesystem>

namespace vormix {

// An icns file. On Linux the build ships it in the folder "resources"
// beside the executable (the manifest's "$RESOURCE"); empty when the
// executable's own path cannot be learned.
std::filesystem::path generic_application_icon_source();

}  // namespace vormix
