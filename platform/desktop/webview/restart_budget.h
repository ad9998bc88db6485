// How often a thing that keeps failing is started again: at most `limit`
// restarts within any `window`, so that a failure that comes back at once
// is not restarted in an endless loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace platform {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  // True, counting one restart at `now`, when fewer than `limit` restarts
  // were counted within the window before `now`; false (counting nothing)
  // otherwise.
  bool take(Clock::time_point now);

 private:
  std::size_t limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> restarts_;
};

}  // namespace platform
