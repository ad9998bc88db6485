// The compiled-in migration lists of the two databases. The up texts are
// fixed to the byte once released: every database file stores the checksum
// of each up text it has applied, and a file whose stored checksum differs
// is refused at start-up. A schema change is always a new version.
#pragma once

#include <string>

#include "src/database/migrator.h"

namespace vormix::database {

// Thirteen versions of the primary database (shortcuts, aliases, apps,
// actions, parameters, settings, authentication methods, response parsers).
const MigrationList& primary_migrations();
// The one version of the cache database (desktop_apps).
const MigrationList& cache_migrations();
// "cache" takes the cache list; every other name the primary list.
const MigrationList& migrations_for(const std::string& name);

}  // namespace vormix::database
