// Connects the window tiler to this desktop's window system at start-up, so
// the tiling and process-id commands see the real windows and screens.
#pragma once

#include "platform/desktop/app/application.h"

namespace vormix {

platform::Plugin tiler_plugin();

}  // namespace vormix
