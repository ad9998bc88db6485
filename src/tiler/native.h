// The native tiler module's exported entries, reached by the host by name.
// Integers and Booleans cross as plain values, text as a TilerString.
#pragma once

#include <cstdint>
#include <memory>

#include "src/tiler/bridge_string.h"
#include "src/tiler/tiler_environment.h"

extern "C" {

// The process id of the frontmost application, or -1 when there is none.
int32_t macos_get_focused_window_pid(void);
// This process's id.
int32_t macos_get_vormix_pid(void);
// One tiling request (`target_pid` -1: the frontmost application). Returns
// when the request has been handled; the window writes run later on the
// main queue. Always true.
bool macos_toggle_window_tile(const TilerString* target, intptr_t target_pid);

}

namespace vormix::tiler {

// What the module works with from now on, with a new, empty record list.
// Until a call, the module sees a window system with no window and no
// screen.
void installEnvironment(std::shared_ptr<const TilerEnvironment> environment);
std::shared_ptr<const TilerEnvironment> currentEnvironment();

}  // namespace vormix::tiler
