#include "src/startup/tiler_plugin.h"

#include "platform/desktop/app/app_handle.h"
#include "src/commands/tiler.h"

namespace vormix {

platform::Plugin tiler_plugin() {
  return {"tiler", [](platform::AppHandle app, bool&) {
            // The main queue lives as long as the application; the tiler only
            // borrows it. Without a reachable display the tiler sees no
            // windows, and its commands answer as they do then.
            tiler::install_window_system(app.main_queue());
            return platform::Status::success();
          }};
}

}  // namespace vormix
