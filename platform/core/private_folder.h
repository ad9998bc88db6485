// A folder of the program's own data (its databases, the web views' stored
// data and caches): readable, writable and searchable by its user alone.
#pragma once

#include <filesystem>

#include "platform/core/result.h"

namespace platform {

// Creates `folder` (and missing parents) with mode 0700, or takes the group
// and other permissions away from one that exists.
Status make_private_folder(const std::filesystem::path& folder);

}  // namespace platform
