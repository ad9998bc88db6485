#include "src/lib/bridges.h"

#include "src/lib/page_services.h"

namespace vormix {

void register_bridges(platform::Application& app, const AppContext& context) {
  // The framework's standard services come with the application itself.
  app.add_plugin(framework_services_plugin(context));
  // Then the bridges and services in their fixed order: shell, process,
  // dialog, HTTP, clipboard, SQL, global shortcuts, updater, start at login.
  app.add_plugin(process_plugin());
  app.add_plugin(dialog_plugin());
  app.add_plugin(clipboard_plugin());
  app.add_plugin(autostart_plugin(context));
}

}  // namespace vormix
