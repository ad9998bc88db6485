/*
 * Turns monitors into screens by flipping y against the first monitor's bottom edge, so list order
 * decides the origin.
 */
#include "platform/windowing/x11/x11_screens.h"

namespace platform::x11 {

std::vector<NSScreen> screens_from_monitors(const std::vector<Monitor>& monitors) {
  std::vector<NSScreen> screens;
  if (monitors.empty()) return screens;
  const Monitor& reference = monitors.front();
  const double reference_bottom = static_cast<double>(reference.y) + reference.height;
  for (const Monitor& m : monitors) {
    const double bottom = static_cast<double>(m.y) + m.height;
    // With a 1080-high reference at y 0, a 600-high monitor at y 100 ends at 700 and gets y 380.
    screens.emplace_back(m.name, CGRect{{static_cast<double>(m.x) - reference.x, reference_bottom - bottom},
                                        {static_cast<double>(m.width), static_cast<double>(m.height)}});
  }
  return screens;
}

}  // namespace platform::x11
