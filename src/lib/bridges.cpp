#include "src/lib/bridges.h"

namespace vormix {

void register_bridges(platform::Application&, const AppContext&) {
  // The command registry's bridge glue adds its plugins here, in order.
}

}  // namespace vormix
