#include "src/startup/tiler_plugin.h"

#include <memory>

#include "platform/desktop/app/app_handle.h"
#include "src/commands/tiler.h"

namespace vormix {

platform::Plugin tiler_plugin() {
  return {"tiler", [](platform::AppHandle app, std::string&, bool&) {
            // The main queue lives as long as the application; the tiler only
            // borrows it. Without a reachable display the tiler sees no
            // windows, and its commands answer as they do then.
            std::shared_ptr<platform::MainQueue> queue(&app.main_queue(), [](platform::MainQueue*) {});
            tiler::install_window_system(std::move(queue));
            return true;
          }};
}

}  // namespace vormix
