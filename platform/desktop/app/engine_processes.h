// The processes the web engine started for this one: its web, network and
// GPU processes, or the sandbox (bubblewrap) process that holds one of them.
#pragma once

#include <sys/types.h>

#include <vector>

namespace platform {

// Read from /proc. A process that ends while it is read is left out, and so
// is one that has ended and waits to be reaped.
std::vector<pid_t> engine_child_processes();

}  // namespace platform
