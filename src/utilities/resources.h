// Files the build ships beside the executable, in its "resources" folder.
#pragma once

#include <filesystem>

namespace vormix {

// The folder "resources" beside the running executable; empty when the
// executable's own path cannot be learned.
std::filesystem::path resource_dir();

// The platform's generic application icon, an icns file. On Linux the build
// ships it in the resource folder.
std::filesystem::path generic_application_icon_source();

}  // namespace vormix
