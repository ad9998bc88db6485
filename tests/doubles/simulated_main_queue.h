// A main queue for tests, run by hand on the test's own thread against a
// clock that only moves when the test moves it. Work runs one item at a
// time in deadline order, and in submission order among equal deadlines.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/core/main_queue.h"

namespace platform {

class SimulatedMainQueue : public MainQueue {
 public:
  void async(Work work) override;
  void async_after(double seconds, Work work) override;

  // The clock, in seconds since the queue was made.
  double now() const;
  // Runs every item that is due now, including those that the items run
  // queue for now. Returns how many ran.
  int run_until_idle();
  // Moves the clock forward by `seconds`, running each item when the clock
  // reaches its deadline. Returns how many ran.
  int advance(double seconds);
  // Items waiting, due or not.
  int pending() const;

 private:
  using Key = std::pair<double, uint64_t>;  // deadline, submission number
  bool run_next_due_by(double limit);

  mutable std::mutex mutex_;
  double now_ = 0;
  uint64_t submissions_ = 0;
  std::map<Key, Work> items_;
};

}  // namespace platform
