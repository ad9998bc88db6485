// A database file that SQLite finds damaged, and moving one aside.
//
// Only the cache database is ever moved: it holds what the program rebuilds
// (the applications found on the machine). The primary database holds the
// user's records and is refused when damaged, never replaced.
#pragma once

#include <string>

#include "src/database/status.h"

namespace vormix::database {

// True when the file at `path` is not a database or fails SQLite's quick
// check. A file that is only locked by another connection, unreadable or
// missing is not damaged: it is left alone.
bool is_damaged_database(const std::string& path);

// Renames the file, with its journal files ("-wal", "-shm", "-journal")
// when present, to "<path>.broken-<UTC time>" (a number added should that
// name be taken); answers the new path of the file.
Result<std::string> move_aside(const std::string& path);

}  // namespace vormix::database
