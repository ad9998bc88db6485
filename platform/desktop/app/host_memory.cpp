#include "platform/desktop/app/host_memory.h"

#include <jsc/jsc.h>
#include <malloc.h>

namespace platform {

namespace {

// The main thread's arena and one for all the others. An arena of its own
// for each thread that allocates (GTK's, WebKit's, the workers') holds
// about half a megabyte each of freed memory it keeps for that thread.
constexpr int kMallocArenas = 2;

}  // namespace

void spend_host_memory_sparingly() {
  mallopt(M_ARENA_MAX, kMallocArenas);
  // The engine's options take effect at its first use and are fixed from
  // then on; the web processes read their own. Without the JIT the engine
  // maps about 1.5 MB less of its compilers' code and their work areas.
  jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE);
}

}  // namespace platform
