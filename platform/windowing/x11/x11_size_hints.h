// What a client declares about its own size in WM_NORMAL_HINTS, and the
// size a compliant window manager would give it for a request. Some window
// managers ignore the hints when another client asks for a size, so the
// requests we send already respect them.
#pragma once

#include <cstdint>

namespace platform::x11 {

struct SizeHints {
  uint32_t min_width = 0, min_height = 0;
  uint32_t max_width = 0, max_height = 0;  // 0: no maximum
  uint32_t base_width = 0, base_height = 0;
  uint32_t width_inc = 1, height_inc = 1;
};

struct ClientSize {
  uint32_t width = 1, height = 1;
  bool operator==(const ClientSize&) const = default;
};

// The largest size no bigger than `wanted` (unless the minimum is bigger)
// that the hints allow: within minimum and maximum, and a whole number of
// increments above the base size. A size between two steps takes the lower
// one, so a window never reaches beyond the place it was given.
ClientSize constrain_client_size(const SizeHints& hints, ClientSize wanted);

}  // namespace platform::x11
