// The window service: what a page may ask of the application's windows,
// named by label (argument "label"): the list of windows, their state and
// geometry, show, hide, focus, size, position, title, dragging, close, and
// the monitors and pointer around them.
//
// Sizes and positions that a page sets are logical pixels (a "type" of
// "Physical" divides by the window's scale factor first); sizes and
// positions that it reads are physical pixels, as the window system has
// them. Main thread only: the bridge delivers calls there.
#pragma once

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"

namespace platform {

class MainQueue;
class WindowManager;

class WindowService {
 public:
  WindowService(WindowManager& windows, MainQueue& main_queue);

  // Answers every command of the service; an unknown command, a missing
  // window or a bad argument is rejected with a text saying so.
  void handle(const bridge::Call& call, const bridge::Scope& scope, const bridge::Responder& respond);

 private:
  WindowManager& windows_;
  MainQueue& main_queue_;
};

}  // namespace platform
