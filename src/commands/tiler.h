// The tiler's three commands over one process-wide record list, and the
// start-up call that gives the tiler its window system and main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bridge/reply.h"
#include "platform/core/main_queue.h"
#include "src/tiler/tiler_environment.h"

namespace vormix::tiler {

// This process's id; rejects with the number -1 when that reads -1.
platform::bridge::Reply get_vormix_pid();
// The frontmost application's id; rejects with the number -1 when there is
// none.
platform::bridge::Reply get_focused_window_pid();
// Tiles the focused window of `target_pid` (-1: the frontmost application)
// to `target`. Always resolves with the success text; the window moves are
// queued on the main queue and may land after the answer.
platform::bridge::Reply toggle_window_tile(const std::string& target, int32_t target_pid);

// The success text of toggle_window_tile.
inline constexpr const char* kToggleSuccessText = "✅ Native window tiling method invoked";

// Start-up: the X11 window system of `display` (empty: $DISPLAY), with
// window writes run by `main_queue`, which must outlive the tiler. False
// when the display cannot be reached; the tiler then sees no window and no
// screen.
bool install_window_system(platform::MainQueue& main_queue, const std::string& display = "");

// What the commands work with from now on, with a new, empty record list.
// Until a call, they see a window system with no window and no screen.
void installEnvironment(std::shared_ptr<const TilerEnvironment> environment);
std::shared_ptr<const TilerEnvironment> currentEnvironment();

}  // namespace vormix::tiler
