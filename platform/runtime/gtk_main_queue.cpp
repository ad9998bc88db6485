/*
 * Runs work on GLib's default main context. Callers append to a deque under a mutex, and a source
 * on the context empties it; delayed work waits on a timer and then joins the end of the same
 * deque. The sources hold a plain pointer to the queue, so it must outlive them.
 */
#include "platform/runtime/gtk_main_queue.h"

#include <cmath>
#include <utility>

namespace platform {

GtkMainQueue::GtkMainQueue() : context_(g_main_context_ref(g_main_context_default())) {}

GtkMainQueue::~GtkMainQueue() { g_main_context_unref(context_); }

// All queued work goes through one deque drained by one idle source, so the
// order of `async` calls is the order of execution whatever thread queued it.
void GtkMainQueue::async(Work work) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // Set under the same lock as the push, and cleared by drain under that lock only when the
    // deque is empty, so no work is left without a source to run it.
    if (!drain_scheduled_) drain_scheduled_ = schedule = true;
  }
  if (schedule) {
    GSource* source = g_idle_source_new();
    // Idle sources normally have a lower priority, and redraws could then hold the work back.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &GtkMainQueue::drain, this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
  }
}

void GtkMainQueue::async_after(double seconds, Work work) {
  struct Delayed {
    GtkMainQueue* queue;
    Work work;
  };
  auto* delayed = new Delayed{this, std::move(work)};
  // Rounds up so the work is not early: 0.0015 seconds becomes 2 ms. Negative, infinite and NaN
  // delays become 0, and the cap below keeps the value within a guint.
  const double ms = std::isfinite(seconds) && seconds > 0 ? std::ceil(seconds * 1000.0) : 0.0;
  GSource* source = g_timeout_source_new(ms > 4e9 ? 4000000000u : static_cast<guint>(ms));
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* d = static_cast<Delayed*>(data);
        d->queue->async(std::move(d->work));
        return G_SOURCE_REMOVE;
      },
      delayed, [](gpointer data) { delete static_cast<Delayed*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

gboolean GtkMainQueue::drain(gpointer self) {
  auto* q = static_cast<GtkMainQueue*>(self);
  for (;;) {
    Work work;
    {
      std::lock_guard lock(q->mutex_);
      if (q->queue_.empty()) {
        q->drain_scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      work = std::move(q->queue_.front());
      q->queue_.pop_front();
    }
    // Runs without the lock, so the work may itself call async; what it adds is run in this same
    // pass.
    if (work) work();
  }
}

}  // namespace platform
