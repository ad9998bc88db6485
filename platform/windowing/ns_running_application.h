// A running application as the workspace reports it.
#pragma once

#include <cstdint>

namespace platform {

struct NSRunningApplication {
  int32_t processIdentifier = -1;
};

}  // namespace platform
