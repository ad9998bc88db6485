// Running the GLib (and so GTK) main loop in a test until something holds.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace test_support {

// Runs the default main context until `done` holds; false when it still
// does not after `limit_ms` (a generous limit: the condition is the event).
inline bool pump_until(const std::function<bool()>& done, int limit_ms = 30000) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (true) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= give_up) return done();
    g_usleep(5000);
  }
}

// Runs the main loop for `ms`, for what should not happen in that time.
inline void pump_for(int ms) {
  pump_until([] { return false; }, ms);
}

}  // namespace test_support
