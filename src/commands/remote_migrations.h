// The two migration commands of the main window's developer page: the
// primary database brought to the current schema, or stripped of every
// applied migration, while the program runs.
#pragma once

#include <iostream>

#include "platform/bridge/reply.h"
#include "platform/core/paths.h"

namespace vormix {

// Result "✅ Database migrated successfully!" / "✅ Database reverted successfully!",
// also printed on `out` after the migrator's own lines; a failure is a
// rejection whose text begins with "❌ " and carries the error.
platform::bridge::Reply remote_run_pending_migrations(const platform::PathService& paths,
                                                      std::ostream& out = std::cout);
platform::bridge::Reply remote_revert_latest_migration(const platform::PathService& paths,
                                                       std::ostream& out = std::cout);

}  // namespace vormix
