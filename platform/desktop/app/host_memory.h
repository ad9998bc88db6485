#pragma once

namespace platform {

// Settles how this process (the one that shows the web views) spends its
// memory. Its JavaScript engine runs no page script: it only holds the
// values the pages' messages carry and the results of scripts the web
// processes ran, so it goes without the JIT compilers. Its threads share
// two malloc arenas instead of taking one each. Call it before any thread
// starts and before the first web view exists.
void spend_host_memory_sparingly();

}  // namespace platform
