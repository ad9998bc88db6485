/*
 * Callers add work to a map sorted by deadline and submission number, and one thread takes the
 * front item, runs it and looks again. A single mutex guards the map and flags, and one condition
 * variable signals new work, a finished item and stopping.
 */
#include "platform/core/thread_main_queue.h"

#include <algorithm>

namespace platform {

// thread_ is declared last, so every member serve() uses exists before it starts.
ThreadMainQueue::ThreadMainQueue() : thread_([this] { serve(); }) {}

ThreadMainQueue::~ThreadMainQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ThreadMainQueue::async(Work work) { async_after(0, std::move(work)); }

void ThreadMainQueue::async_after(double seconds, Work work) {
  const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
  {
    std::lock_guard lock(mutex_);
    items_.emplace(Key{Clock::now() + delay, submissions_++}, std::move(work));
  }
  changed_.notify_all();
}

bool ThreadMainQueue::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return items_.empty() && !running_item_; });
}

void ThreadMainQueue::serve() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (items_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto deadline = items_.begin()->first.first;
    if (Clock::now() < deadline) {
      changed_.wait_until(lock, deadline);
      continue;
    }
    Work work = std::move(items_.begin()->second);
    items_.erase(items_.begin());
    running_item_ = true;
    // Work runs unlocked, so it may call async() itself without deadlock.
    lock.unlock();
    if (work) work();
    lock.lock();
    running_item_ = false;
    changed_.notify_all();
  }
}

}  // namespace platform
