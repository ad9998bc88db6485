#include <iostream>
#include <string>

#include "platform/desktop/app/app_handle.h"
#include "platform/core/runtime/async_runtime.h"
#include "src/database/mod.h"
#include "src/startup/run.h"
#include "src/tray/tray.h"

namespace vormix {

platform::Status setup_app(platform::AppHandle app) {
  if (platform::Status tray = create_tray(app); !tray) return tray;
  // The main thread waits here: no window, menu or page event is served
  // until both databases carry the current schema.
  const database::Status status = app.runtime().block_on([&] { return database::init(app.paths()); });
  if (!status.ok()) return platform::Status::failure("database start-up failed: " + status.message());
  std::cout << "║\n╚ SETUP COMPLETE" << std::endl;
  return platform::Status::success();
}

}  // namespace vormix
