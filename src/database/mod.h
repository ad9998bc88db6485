// The host's local databases: the primary file (the user's records) and the
// cache file (desktop applications found on the machine), where they lie,
// how they are created and opened, and how they are brought to the current
// schema at start-up and on request (the migration commands of
// src/commands).
//
// Threads: every operation runs on its caller's thread and opens its own
// connection, which it closes before it returns. A connection is used from
// one thread at a time; nothing is kept open between operations and no lock
// of our own is taken: other connections to the same files (the pages' SQL
// bridge, a second migration command) are kept apart by SQLite's locking.
//
// Output: the banner and log lines go to `out`, standard output unless a
// caller (a test) passes another stream.
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "platform/core/paths.h"
#include "src/database/connection.h"
#include "src/database/status.h"

namespace vormix::database {

// The two database names in use. Only "cache" selects the cache database;
// every other text, "primary" included, means the primary database.
inline constexpr const char* kPrimary = "primary";
inline constexpr const char* kCache = "cache";

// <directory>/database.sqlite for the primary database, <directory>/cache.sqlite
// for the cache database. An unresolved (empty) directory gives "/database.sqlite".
std::string get_database_path(const std::string& name, const platform::PathService& paths);

// Prints "╠═══ Expected @ <path>" and tells whether anything exists at the path
// (symbolic links followed; an empty file counts).
bool database_file_exists(const std::string& name, const platform::PathService& paths,
                          std::ostream& out = std::cout);

// Creates the missing parent directories, prints "╠═══ Creating missing database"
// and creates the file empty (zero bytes; SQLite takes that as an empty database).
Status create_database_file(const std::string& name, const platform::PathService& paths,
                            std::ostream& out = std::cout);

// Opens a connection to an existing database file; never creates a missing file.
// Fails when the file is missing, unreadable or not an SQLite database.
Result<Connection> establish_connection(const std::string& name,
                                        const platform::PathService& paths);

// The start-up run: creates any missing database file and migrates "primary",
// then "cache", printing the database banner lines. On failure the error text
// names the failed step and the error (the caller adds what failed as a
// whole); no later banner line has been printed. A damaged cache file is moved
// aside and made anew, which is said on `err`; a damaged primary file is
// refused and left as it is.
Status init(const platform::PathService& paths, std::ostream& out = std::cout, std::ostream& err = std::cerr);

// Prints "╠═══ Running migrations...", opens the database and applies the
// migrations of its list that the file lacks.
Status run_migrations(const std::string& name, const platform::PathService& paths,
                      std::ostream& out = std::cout);

// Prints "╠═══ Reverting database migrations...", opens the database and undoes,
// newest first, every applied migration whose version is above `target`
// (absent: -1, that is all of them).
Status revert_latest_migration(const std::string& name, std::optional<std::int64_t> target,
                               const platform::PathService& paths,
                               std::ostream& out = std::cout);

}  // namespace vormix::database
