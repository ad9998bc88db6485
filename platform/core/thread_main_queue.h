// A main queue served by one thread of its own: work runs on that thread,
// one item at a time, in deadline order and in submission order among equal
// deadlines. For programs and tests that have no GUI main loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/main_queue.h"

namespace platform {

class ThreadMainQueue : public MainQueue {
 public:
  ThreadMainQueue();
  // Stops the thread; work not yet run is dropped.
  ~ThreadMainQueue() override;
  ThreadMainQueue(const ThreadMainQueue&) = delete;
  ThreadMainQueue& operator=(const ThreadMainQueue&) = delete;

  void async(Work work) override;
  void async_after(double seconds, Work work) override;

  // Waits until nothing is queued or running, at most `limit`. Returns
  // whether the queue became idle.
  bool wait_until_idle(std::chrono::milliseconds limit);
  std::thread::id thread_id() const { return thread_.get_id(); }

 private:
  using Clock = std::chrono::steady_clock;
  using Key = std::pair<Clock::time_point, uint64_t>;
  void serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Key, Work> items_;
  uint64_t submissions_ = 0;
  bool running_item_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
