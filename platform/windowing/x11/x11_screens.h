// The RandR monitors (root coordinates, y downward) as screens: the first
// monitor's bottom-left corner is the origin, y grows upward.
#pragma once

#include <vector>

#include "platform/windowing/screen.h"
#include "platform/windowing/x11/x11_connection.h"

namespace platform::x11 {

std::vector<NSScreen> screens_from_monitors(const std::vector<Monitor>& monitors);

}  // namespace platform::x11
