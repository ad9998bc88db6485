// The main queue on the GTK main context: work runs on the main thread, in
// the order it was queued, from any thread.
#pragma once

#include <glib.h>

#include <deque>
#include <memory>
#include <mutex>

#include "platform/core/main_queue.h"

namespace platform {

class GtkMainQueue final : public MainQueue {
 public:
  GtkMainQueue();
  // Work still queued is dropped; timers that fire later find the queue closed.
  ~GtkMainQueue() override;
  void async(Work work) override;
  void async_after(double seconds, Work work) override;

 private:
  // Shared with the GLib sources, which may outlive the queue object.
  struct State {
    std::mutex mutex;
    std::deque<Work> queue;
    bool drain_scheduled = false;
    bool closed = false;
    GMainContext* context = nullptr;
  };
  static void push(const std::shared_ptr<State>& state, Work work);
  static gboolean drain(gpointer state);

  std::shared_ptr<State> state_;
};

}  // namespace platform
