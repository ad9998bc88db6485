/*
 * Fits width and height independently, applying minimum, then maximum, then increments.
 */
#include "platform/windowing/x11/x11_size_hints.h"

#include <algorithm>

namespace platform::x11 {

namespace {

uint32_t constrain_length(uint32_t wanted, uint32_t minimum, uint32_t maximum, uint32_t base, uint32_t increment) {
  uint32_t length = std::max(wanted, minimum);
  // A maximum below the minimum gives way to the minimum.
  if (maximum > 0) length = std::min(length, std::max(maximum, minimum));
  if (increment > 1 && length > base) {
    // With base 4, increment 10 and minimum 20, 37 becomes 34; 22 drops to 14, then steps up to
    // 24.
    length = base + (length - base) / increment * increment;
    // Rounding down may fall below the minimum: take the next step up.
    while (length < minimum) length += increment;
  }
  // X rejects a zero window side, which a zero request without a minimum would give.
  return std::max<uint32_t>(length, 1);
}

}  // namespace

ClientSize constrain_client_size(const SizeHints& hints, ClientSize wanted) {
  return {constrain_length(wanted.width, hints.min_width, hints.max_width, hints.base_width, hints.width_inc),
          constrain_length(wanted.height, hints.min_height, hints.max_height, hints.base_height, hints.height_inc)};
}

}  // namespace platform::x11
