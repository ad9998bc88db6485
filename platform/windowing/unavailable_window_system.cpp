/*
 * Asks the operating system for the process id, needing no display.
 */
#include "platform/windowing/unavailable_window_system.h"

#include <unistd.h>

namespace platform {

int32_t UnavailableWindowSystem::own_pid() { return static_cast<int32_t>(getpid()); }

}  // namespace platform
