/*
 * Keeps recent restart times oldest first, so expired ones leave from the front before counting.
 */
#include "platform/desktop/webview/restart_budget.h"

namespace platform {

bool RestartBudget::take(Clock::time_point now) {
  while (!restarts_.empty() && now - restarts_.front() >= window_) restarts_.pop_front();
  if (restarts_.size() >= limit_) return false;
  restarts_.push_back(now);
  return true;
}

}  // namespace platform
