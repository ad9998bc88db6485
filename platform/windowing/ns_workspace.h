// The workspace: which application is frontmost, and which one is ours.
#pragma once

#include <optional>

#include "platform/windowing/ns_running_application.h"

namespace platform {

class NSWorkspace {
 public:
  virtual ~NSWorkspace() = default;
  // The application whose window has the focus; none when no window has it.
  virtual std::optional<NSRunningApplication> frontmostApplication() = 0;
  // This process.
  virtual NSRunningApplication currentApplication() = 0;
};

}  // namespace platform
