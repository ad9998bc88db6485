// A window system that is not there: no application is frontmost, no window
// and no screen is listed, and every read and write fails. Stands in when no
// display can be reached, so that callers run their ordinary failure paths.
#pragma once

#include "platform/windowing/window_system.h"

namespace platform {

class UnavailableWindowSystem : public WindowSystem {
 public:
  std::optional<int32_t> frontmost_pid() override { return std::nullopt; }
  int32_t own_pid() override;
  std::optional<WindowId> focused_window(int32_t) override { return std::nullopt; }
  std::optional<std::string> title(WindowId) override { return std::nullopt; }
  std::optional<CGPoint> position(WindowId) override { return std::nullopt; }
  std::optional<CGSize> size(WindowId) override { return std::nullopt; }
  bool set_position(WindowId, CGPoint) override { return false; }
  bool set_size(WindowId, CGSize) override { return false; }
  std::vector<NSScreen> screens() override { return {}; }
};

}  // namespace platform
