/*
 * Runs the migrator on the primary database and turns its status into a bridge reply, one helper
 * shaping success and failure for both commands.
 */
#include "src/commands/remote_migrations.h"

#include <string>

#include "src/database/mod.h"

namespace vormix {
namespace {

// The success line goes out in one write, as the migrator's lines do.
platform::bridge::Reply answer(const database::Status& status, const std::string& done, std::ostream& out) {
  if (!status) return platform::bridge::Reply::reject("❌ " + status.message());
  out << (done + "\n") << std::flush;
  return platform::bridge::Reply::resolve(done);
}

}  // namespace

platform::bridge::Reply remote_run_pending_migrations(const platform::PathService& paths, std::ostream& out) {
  return answer(database::run_migrations(database::kPrimary, paths, out), "✅ Database migrated successfully!", out);
}

platform::bridge::Reply remote_revert_latest_migration(const platform::PathService& paths, std::ostream& out) {
  // The migrator's undo skips versions at or below its target. The versions are all positive, so
  // -1 spares none and the whole applied list is undone.
  return answer(database::revert_latest_migration(database::kPrimary, -1, paths, out),
                "✅ Database reverted successfully!", out);
}

}  // namespace vormix
