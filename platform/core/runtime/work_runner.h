// Starts a task off the calling thread and returns at once. The host passes
// its async runtime's `spawn`; tests pass a thread or a queue of their own.
#pragma once

#include <functional>

namespace platform {

using WorkRunner = std::function<void(std::function<void()>)>;

}  // namespace platform
