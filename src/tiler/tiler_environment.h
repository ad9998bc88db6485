// What the tiler works with: the accessibility interface, the workspace,
// the screen list, the main queue that runs window writes, and where its
// console lines go.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/windowing/accessibility.h"
#include "platform/windowing/ns_workspace.h"
#include "platform/windowing/screen_list.h"
#include "platform/core/main_queue.h"

namespace vormix::tiler {

struct TilerEnvironment {
  std::shared_ptr<platform::Accessibility> accessibility;
  std::shared_ptr<platform::NSWorkspace> workspace;
  std::shared_ptr<platform::ScreenList> screens;
  std::shared_ptr<platform::MainQueue> mainQueue;
  // One console line, without its line feed. Empty: standard output.
  std::function<void(std::string_view)> printLine;

  void print(std::string_view line) const;
};

// Writes one line to standard output, whole, even when threads race.
void printToStandardOutput(std::string_view line);

}  // namespace vormix::tiler
