// The main queue on the GTK main context: work runs on the main thread, in
// the order it was queued, from any thread.
#pragma once

#include <glib.h>

#include <deque>
#include <mutex>

#include "platform/main_queue.h"

namespace platform {

class GtkMainQueue final : public MainQueue {
 public:
  GtkMainQueue();
  ~GtkMainQueue() override;
  void async(Work work) override;
  void async_after(double seconds, Work work) override;

 private:
  static gboolean drain(gpointer self);

  std::mutex mutex_;
  std::deque<Work> queue_;
  bool drain_scheduled_ = false;
  GMainContext* context_;
};

}  // namespace platform
