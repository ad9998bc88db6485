// Runs one piece of work on a fresh thread with a stack of a chosen size and
// waits for it: for work whose stack needs exceed what the caller can offer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/core/result.h"

namespace platform {

// Fails with the system's reason when the thread cannot be made; otherwise
// `work` has run to its end when this returns. `name` is cut to the 15
// bytes that Linux keeps.
Status run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes,
                                const std::function<void()>& work);

}  // namespace platform
