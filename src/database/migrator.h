// The migration runner: applies a database's missing migrations and undoes
// applied ones, recording each applied version in the migration ledger, a
// table inside the same database file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/database/checksum.h"
#include "src/database/connection.h"

namespace vormix::database {

// The ledger's table name. Files written by every build carry their ledger
// under this name: a build that looked under another name would find no
// ledger, apply the first migration again and fail. Never change it.
inline constexpr const char* kLedgerTable = "_migrations";

enum class Direction { Up, Down };

struct Migration {
  std::int64_t version;     // 14 digits, a date and time year first
  std::string description;  // the same for the up and the down entry
  Direction direction;
  std::string sql;          // one or more statements, each ended by ";"
  Checksum checksum;        // SHA-384 of sql's exact bytes
  bool no_transaction = false;
};

// Builds an entry, computing the checksum of its SQL text.
Migration make_migration(std::int64_t version, std::string description, Direction direction,
                         std::string sql);

// Ascending versions; each version has one up and one down entry next to each other.
using MigrationList = std::vector<Migration>;

struct MigrateError {
  enum class Kind {
    DirtyVersion,      // a ledger row marks a failed version
    MissingMigration,  // the ledger holds a version the list lacks
    ChecksumMismatch,  // an applied up script differs from the list's
    MigrationFailed,   // a migration's SQL text failed
    Database,          // reading or writing the ledger failed
  };
  Kind kind;
  std::int64_t version = 0;  // the version concerned (none for Database)
  std::string detail;        // the database's message, when there is one

  std::string message() const;
};

// Applies, in ascending order, every up entry whose version the ledger lacks,
// each in a transaction of its own together with its ledger row; checks the
// stored checksum of every applied one. Nothing is applied when the ledger
// has a dirty or unknown version. What was committed before a failure stays.
std::optional<MigrateError> run_migration_list(const MigrationList& list, Connection& conn);

// Undoes, newest first, every applied migration whose version is above
// `target`, each in a transaction of its own with the removal of its ledger row.
std::optional<MigrateError> undo_migration_list(const MigrationList& list, Connection& conn,
                                                std::int64_t target);

}  // namespace vormix::database
