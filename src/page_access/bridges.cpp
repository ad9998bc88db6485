#include "src/page_access/bridges.h"

#include "src/page_access/data_services.h"
#include "src/page_access/page_services.h"

namespace vormix {

void register_bridges(platform::Application& app, const AppContext& context, platform::bridge::PageBridge& bridge) {
  // The framework's standard services come with the application itself.
  app.add_plugin(framework_services_plugin(context, bridge));
  // Then the bridges and services in their fixed order: shell, process,
  // dialog, HTTP, clipboard, SQL, global shortcuts, updater, start at login.
  app.add_plugin(shell_plugin(context, bridge));
  app.add_plugin(process_plugin(bridge));
  app.add_plugin(dialog_plugin(bridge));
  app.add_plugin(http_plugin(bridge));
  app.add_plugin(clipboard_plugin(bridge));
  app.add_plugin(sql_plugin(bridge));
  app.add_plugin(global_shortcut_plugin(bridge));
  app.add_plugin(updater_plugin(context, bridge));
  app.add_plugin(autostart_plugin(context, bridge));
}

}  // namespace vormix
