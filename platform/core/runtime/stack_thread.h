// Runs one piece of work on a fresh thread with a stack of a chosen size and
// waits for it: for work whose stack needs exceed what the caller can offer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// Returns false when the thread cannot be made (`error` then holds the
// system's reason); otherwise `work` has run to its end when this returns.
// `name` is cut to the 15 bytes that Linux keeps.
bool run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes,
                              const std::function<void()>& work, std::string& error);

}  // namespace platform
