/*
 * Passes work from any thread to the GLib main context through one locked deque. The first push
 * onto an idle queue attaches a source whose callback drains the deque; later pushes only append.
 * Delayed work waits in a timeout source of its own and then joins the same deque. Sources hold
 * the shared state, so they can fire after the queue object is gone.
 */
#include "platform/core/runtime/gtk_main_queue.h"

#include <cmath>
#include <utility>

namespace platform {

GtkMainQueue::GtkMainQueue() : state_(std::make_shared<State>()) {
  state_->context = g_main_context_ref(g_main_context_default());
}

GtkMainQueue::~GtkMainQueue() {
  std::deque<Work> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    // Swapped out so that the work is destroyed after the lock is released; a destructor that
    // queued more work would otherwise lock the mutex twice.
    dropped.swap(state_->queue);
  }
  // The default main context lives as long as the process; its reference stays.
}

// All queued work goes through one deque drained by one idle source, so the
// order of `async` calls is the order of execution whatever thread queued it.
void GtkMainQueue::async(Work work) { push(state_, std::move(work)); }

void GtkMainQueue::push(const std::shared_ptr<State>& state, Work work) {
  {
    std::lock_guard lock(state->mutex);
    if (state->closed) return;
    state->queue.push_back(std::move(work));
    // The drain already scheduled will reach this item, so a second source is not needed.
    if (state->drain_scheduled) return;
    state->drain_scheduled = true;
  }
  GSource* source = g_idle_source_new();
  // Idle sources default to a lower priority, which would let ordinary events hold the work back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &GtkMainQueue::drain, new std::shared_ptr<State>(state),
                        [](gpointer p) { delete static_cast<std::shared_ptr<State>*>(p); });
  g_source_attach(source, state->context);
  g_source_unref(source);
}

void GtkMainQueue::async_after(double seconds, Work work) {
  struct Delayed {
    std::shared_ptr<State> state;
    Work work;
  };
  auto* delayed = new Delayed{state_, std::move(work)};
  // Rounded up so that it does not fire early: 0.0004 s becomes 1 ms. Negative, infinite and NaN
  // delays become 0.
  const double ms = std::isfinite(seconds) && seconds > 0 ? std::ceil(seconds * 1000.0) : 0.0;
  // Capped because guint ends at 4,294,967,295 and a larger double cannot be converted to it.
  GSource* source = g_timeout_source_new(ms > 4e9 ? 4000000000u : static_cast<guint>(ms));
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* d = static_cast<Delayed*>(data);
        push(d->state, std::move(d->work));
        return G_SOURCE_REMOVE;
      },
      delayed, [](gpointer data) { delete static_cast<Delayed*>(data); });
  g_source_attach(source, state_->context);
  g_source_unref(source);
}

gboolean GtkMainQueue::drain(gpointer data) {
  const std::shared_ptr<State>& state = *static_cast<std::shared_ptr<State>*>(data);
  for (;;) {
    Work work;
    {
      std::lock_guard lock(state->mutex);
      if (state->queue.empty() || state->closed) {
        // Cleared under the same lock as the empty test, so a push right after it sees false and
        // schedules a new drain.
        state->drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      work = std::move(state->queue.front());
      state->queue.pop_front();
    }
    // Run without the lock, so work may call async; what it adds is run by this same loop.
    if (work) work();
  }
}

}  // namespace platform
