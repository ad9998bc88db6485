// Before any window opens: the data and cache folders can take the
// program's writes. WebKit takes a store it cannot open (a full or
// read-only disk) for an empty one and may write that over the user's local
// storage; the program stops with a clear error instead.
#pragma once

#include <cstdint>

#include "platform/core/paths.h"
#include "platform/core/result.h"
#include "platform/desktop/app/application.h"

namespace vormix {

// Room a start needs: the databases' journals and the web engine's stores.
inline constexpr std::uintmax_t kMinFreeBytes = 8 * 1024 * 1024;

// Success when both folders are fit; else the error to stop with.
platform::Status check_storage(const platform::PathService& paths);

platform::Plugin storage_check_plugin();

}  // namespace vormix
