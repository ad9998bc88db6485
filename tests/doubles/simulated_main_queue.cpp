#include "tests/doubles/simulated_main_queue.h"

#include <algorithm>

namespace platform {

void SimulatedMainQueue::async(Work work) {
  std::lock_guard lock(mutex_);
  items_.emplace(Key{now_, submissions_++}, std::move(work));
}

void SimulatedMainQueue::async_after(double seconds, Work work) {
  std::lock_guard lock(mutex_);
  items_.emplace(Key{now_ + std::max(0.0, seconds), submissions_++}, std::move(work));
}

double SimulatedMainQueue::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

int SimulatedMainQueue::pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(items_.size());
}

// Takes the earliest item due by `limit`, moves the clock to its deadline
// and runs it outside the lock, so that it may queue more work.
bool SimulatedMainQueue::run_next_due_by(double limit) {
  Work work;
  {
    std::lock_guard lock(mutex_);
    if (items_.empty() || items_.begin()->first.first > limit) return false;
    now_ = std::max(now_, items_.begin()->first.first);
    work = std::move(items_.begin()->second);
    items_.erase(items_.begin());
  }
  if (work) work();
  return true;
}

int SimulatedMainQueue::run_until_idle() {
  int ran = 0;
  while (run_next_due_by(now())) ++ran;
  return ran;
}

int SimulatedMainQueue::advance(double seconds) {
  const double target = now() + seconds;
  int ran = 0;
  while (run_next_due_by(target)) ++ran;
  std::lock_guard lock(mutex_);
  now_ = std::max(now_, target);
  return ran;
}

}  // namespace platform
