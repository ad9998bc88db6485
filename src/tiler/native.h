// The native tiler module's entries, which the host's three tiler commands
// call: plain C++ with the module's own types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "src/tiler/tiler_environment.h"

namespace vormix::tiler {

// The process id of the frontmost application, or -1 when there is none.
int32_t macos_get_focused_window_pid();
// This process's id.
int32_t macos_get_vormix_pid();
// One tiling request (`target_pid` -1: the frontmost application). Returns
// when the request has been handled; the window writes run later on the
// main queue. Always true.
bool macos_toggle_window_tile(const std::string& target, int32_t target_pid);

// What the module works with from now on, with a new, empty record list.
// Until a call, the module sees a window system with no window and no
// screen.
void installEnvironment(std::shared_ptr<const TilerEnvironment> environment);
std::shared_ptr<const TilerEnvironment> currentEnvironment();

}  // namespace vormix::tiler
