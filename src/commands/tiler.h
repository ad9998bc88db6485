// The host halves of the tiler's three commands, and the start-up call that
// gives the tiler its window system and main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/main_queue.h"
#include "src/commands/answer.h"

namespace vormix::tiler {

// This process's id; rejects with the number -1 when that reads -1.
CommandAnswer get_vormix_pid();
// The frontmost application's id; rejects with the number -1 when there is
// none.
CommandAnswer get_focused_window_pid();
// Tiles the focused window of `target_pid` (-1: the frontmost application)
// to `target`. Always resolves with the success text; the window moves are
// queued on the main queue and may land after the answer.
CommandAnswer toggle_window_tile(const std::string& target, int32_t target_pid);

// The success text of toggle_window_tile.
inline constexpr const char* kToggleSuccessText = "✅ Native window tiling method invoked";

// Start-up: the X11 window system of `display` (empty: $DISPLAY), with
// window writes run by `main_queue`. False when the display cannot be
// reached; the tiler then sees no window and no screen.
bool install_window_system(std::shared_ptr<platform::MainQueue> main_queue, const std::string& display = "");

}  // namespace vormix::tiler
