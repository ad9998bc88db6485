// The main queue: work that must run on the main (UI) thread, in the order it
// was queued. The GTK backend runs it on the GTK main context; tests use a
// simulated queue with a controllable clock.
#pragma once

#include <functional>

namespace platform {

class MainQueue {
 public:
  using Work = std::function<void()>;
  virtual ~MainQueue() = default;
  // Runs `work` on the main thread after everything already queued.
  virtual void async(Work work) = 0;
  // Runs `work` on the main thread no earlier than `seconds` from now.
  virtual void async_after(double seconds, Work work) = 0;
};

}  // namespace platform
