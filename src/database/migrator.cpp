/*
 * Applies and undoes migration lists on one SQLite connection, with a ledger table recording which
 * versions the file holds. Both entry points read the ledger first, which refuses a failed or
 * unknown version, and then walk the list: forwards through up entries not yet recorded, or
 * backwards through recorded down entries above a target. Each script shares a transaction with
 * its ledger change, so when one fails it is rolled back, the walk stops and the entries finished
 * earlier stay. An empty optional means success.
 */
#include "src/database/migrator.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>

namespace vormix::database {
namespace {

using Kind = MigrateError::Kind;

// Finalizes the statement on every return path; a SELECT left unfinished would keep its read
// transaction open.
struct StatementCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// The ledger's columns and their order are part of the file format.
std::string ledger_ddl() {
  // IF NOT EXISTS lets this run before every operation: an existing ledger is left as it is, and
  // an undo on a fresh file creates an empty one.
  return std::string("CREATE TABLE IF NOT EXISTS ") + kLedgerTable +
         " (\n"
         "    version BIGINT PRIMARY KEY,\n"
         "    description TEXT NOT NULL,\n"
         "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
         "    success BOOLEAN NOT NULL,\n"
         "    checksum BLOB NOT NULL,\n"
         "    execution_time BIGINT NOT NULL\n"
         ");";
}

// The version 0 is only a filler, as message() does not print a version for this kind.
MigrateError database_error(const std::string& detail) { return {Kind::Database, 0, detail}; }

// Prepares `sql`; on failure returns null and leaves the message in `error`.
Statement prepare(Connection& conn, const std::string& sql, std::optional<MigrateError>& error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(conn.handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    // Copied out before another call on the connection can replace the message.
    error = database_error(conn.last_error());
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Statement(raw);
}

// Runs a statement that returns no rows.
std::optional<MigrateError> step_done(Connection& conn, sqlite3_stmt* stmt) {
  if (sqlite3_step(stmt) != SQLITE_DONE) return database_error(conn.last_error());
  return std::nullopt;
}

// Rolls back the open transaction, if SQLite has not already done so.
void roll_back(Connection& conn) {
  // Autocommit is off exactly while a transaction is open. Some errors, such as a full disk, can
  // make SQLite roll back by itself, and a second ROLLBACK would then fail. The status is ignored
  // so that callers report the original error.
  if (!sqlite3_get_autocommit(conn.handle())) conn.execute_batch("ROLLBACK;");
}

// A snapshot from the start of the operation. It is not updated while entries are applied or
// reverted, which works as long as a list holds each version once per direction.
struct LedgerState {
  std::map<std::int64_t, std::string> checksums;  // version -> stored checksum bytes
};

// Steps 1 to 4 shared by a run and an undo: make sure the ledger exists,
// refuse a dirty or unknown version, and read the applied versions.
std::optional<MigrateError> read_ledger(const MigrationList& list, Connection& conn,
                                        LedgerState& state) {
  if (Status made = conn.execute_batch(ledger_ddl()); !made) return database_error(made.message());

  std::optional<MigrateError> error;
  // Reports the lowest failed version. Rows inserted by this code have success set to TRUE, and a
  // failed script leaves no row at all.
  Statement dirty = prepare(
      conn,
      std::string("SELECT version FROM ") + kLedgerTable +
          " WHERE success = FALSE ORDER BY version LIMIT 1;",
      error);
  if (!dirty) return error;
  switch (sqlite3_step(dirty.get())) {
    case SQLITE_ROW: return MigrateError{Kind::DirtyVersion, sqlite3_column_int64(dirty.get(), 0), ""};
    case SQLITE_DONE: break;
    default: return database_error(conn.last_error());
  }

  Statement rows = prepare(
      conn, std::string("SELECT version, checksum FROM ") + kLedgerTable + " ORDER BY version;",
      error);
  if (!rows) return error;
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    // SQLite returns null for an empty blob. It is kept as an empty string, which cannot equal a
    // 48-byte checksum, so a later run reports a mismatch.
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(rows.get(), 1));
    const int size = sqlite3_column_bytes(rows.get(), 1);
    // The bytes are copied because the blob pointer is valid only until the next step.
    state.checksums[sqlite3_column_int64(rows.get(), 0)] =
        blob ? std::string(blob, static_cast<std::size_t>(size)) : std::string();
  }
  if (rc != SQLITE_DONE) return database_error(conn.last_error());

  // Versions of both directions are collected, and the test covers the whole ledger: an undo is
  // refused for an unknown version even if it lies at or below the target.
  std::set<std::int64_t> known;
  for (const Migration& m : list) known.insert(m.version);
  for (const auto& [version, sum] : state.checksums) {  // ascending: the first unknown one
    if (!known.count(version)) return MigrateError{Kind::MissingMigration, version, ""};
  }
  return std::nullopt;
}

// On failure no transaction has been opened, so callers return without rolling back.
std::optional<MigrateError> begin(Connection& conn) {
  // IMMEDIATE takes the write lock at once, so a concurrent writer makes us
  // wait (busy timeout) instead of failing halfway through a script.
  if (Status s = conn.execute_batch("BEGIN IMMEDIATE;"); !s) return database_error(s.message());
  return std::nullopt;
}

std::optional<MigrateError> commit(Connection& conn) {
  if (Status s = conn.execute_batch("COMMIT;"); !s) {
    // A COMMIT that fails, for example because the file is busy, can leave the transaction open,
    // and the next BEGIN would then be refused. The status holds its own copy of the message, so
    // the rollback cannot change it.
    roll_back(conn);
    return database_error(s.message());
  }
  return std::nullopt;
}

// Must run inside the script's transaction. The execution time is -1 for now because it is known
// only after the commit, and installed_on is filled by its default. The checksum is bound with an
// explicit length, since its raw bytes may include zeros.
std::optional<MigrateError> insert_ledger_row(Connection& conn, const Migration& m) {
  std::optional<MigrateError> error;
  Statement insert = prepare(conn,
                             std::string("INSERT INTO ") + kLedgerTable +
                                 " (version, description, success, checksum, execution_time)"
                                 " VALUES (?1, ?2, TRUE, ?3, -1);",
                             error);
  if (!insert) return error;
  sqlite3_bind_int64(insert.get(), 1, m.version);
  sqlite3_bind_text(insert.get(), 2, m.description.data(), static_cast<int>(m.description.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_blob(insert.get(), 3, m.checksum.data(), static_cast<int>(m.checksum.size()),
                    SQLITE_TRANSIENT);
  return step_done(conn, insert.get());
}

// Runs outside the script's transaction and so commits by itself.
std::optional<MigrateError> record_execution_time(Connection& conn, const Migration& m,
                                                  std::int64_t nanoseconds) {
  std::optional<MigrateError> error;
  Statement update = prepare(
      conn, std::string("UPDATE ") + kLedgerTable + " SET execution_time = ?1 WHERE version = ?2;",
      error);
  if (!update) return error;
  sqlite3_bind_int64(update.get(), 1, nanoseconds);
  sqlite3_bind_int64(update.get(), 2, m.version);
  return step_done(conn, update.get());
}

// One up entry in one transaction: its script and its ledger row, or neither.
std::optional<MigrateError> apply(Connection& conn, const Migration& m) {
  if (auto error = begin(conn)) return error;
  // Started after the write lock is held, so waiting for another connection is not counted; the
  // script, the ledger row and the commit are.
  const auto started = std::chrono::steady_clock::now();
  // The script must hold no BEGIN or COMMIT of its own: SQLite refuses a nested BEGIN, and a
  // COMMIT would end this transaction before the ledger row is written.
  if (Status s = conn.execute_batch(m.sql); !s) {
    roll_back(conn);
    return MigrateError{Kind::MigrationFailed, m.version, s.message()};
  }
  if (auto error = insert_ledger_row(conn, m)) {
    roll_back(conn);
    return error;
  }
  if (auto error = commit(conn)) return error;
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  // After the commit: should this fail, the migration stays applied and its
  // row keeps -1.
  return record_execution_time(conn, m, elapsed);
}

// One down entry in one transaction: its script and the removal of its row.
std::optional<MigrateError> revert(Connection& conn, const Migration& m) {
  if (auto error = begin(conn)) return error;
  if (Status s = conn.execute_batch(m.sql); !s) {
    roll_back(conn);
    return MigrateError{Kind::MigrationFailed, m.version, s.message()};
  }
  std::optional<MigrateError> error;
  Statement remove = prepare(
      conn, std::string("DELETE FROM ") + kLedgerTable + " WHERE version = ?1;", error);
  if (remove) {
    sqlite3_bind_int64(remove.get(), 1, m.version);
    error = step_done(conn, remove.get());
  }
  // Catches a failure of either the prepare or the step. The rollback brings back what the script
  // removed, so the tables and the ledger still agree.
  if (error) {
    roll_back(conn);
    return error;
  }
  return commit(conn);
}

}  // namespace

Migration make_migration(std::int64_t version, std::string description, Direction direction,
                         std::string sql) {
  // Computed before the text is moved into the result.
  Checksum sum = sha384(sql);
  return Migration{version, std::move(description), direction, std::move(sql), sum, false};
}

std::string MigrateError::message() const {
  const std::string v = std::to_string(version);
  switch (kind) {
    case Kind::DirtyVersion:
      return "migration " + v + " is dirty: the migration ledger marks it as failed";
    case Kind::MissingMigration:
      return "migration " + v + " was applied to the database but is missing from this build";
    case Kind::ChecksumMismatch:
      return "migration " + v + " was applied with a different script (checksum mismatch)";
    case Kind::MigrationFailed:
      return "migration " + v + " failed: " + detail;
    case Kind::Database:
      return "database error: " + detail;
  }
  return "database error";
}

// With versions 1, 2 and 3 in the list and 1 in the ledger, 1 is only compared and 2 and 3 are
// applied. If the script of 2 fails, 3 is not tried, and the next run starts again at 2. Comparing
// and applying alternate, so a mismatch on a later version is found after missing earlier ones
// have been applied.
std::optional<MigrateError> run_migration_list(const MigrationList& list, Connection& conn) {
  LedgerState ledger;
  if (auto error = read_ledger(list, conn, ledger)) return error;
  for (const Migration& m : list) {
    if (m.direction != Direction::Up) continue;
    if (auto found = ledger.checksums.find(m.version); found != ledger.checksums.end()) {
      const std::string& stored = found->second;
      // Different lengths compare as unequal. The cast is needed where char is signed: a stored
      // byte 0xc3 would read as -61 and never equal 195.
      if (!std::equal(stored.begin(), stored.end(), m.checksum.begin(), m.checksum.end(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; })) {
        return MigrateError{Kind::ChecksumMismatch, m.version, ""};
      }
      continue;
    }
    if (auto error = apply(conn, m)) return error;
  }
  return std::nullopt;
}

// The target itself stays. With 10, 20 and 30 applied and target 10, first 30 and then 20 are
// reverted. Checksums are not compared here, so a version applied with a different up script can
// still be undone.
std::optional<MigrateError> undo_migration_list(const MigrationList& list, Connection& conn,
                                                std::int64_t target) {
  LedgerState ledger;
  if (auto error = read_ledger(list, conn, ledger)) return error;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Migration& m = *it;
    if (m.direction != Direction::Down || m.version <= target) continue;
    // A version that is not recorded has nothing to undo, and its down script would fail on a
    // missing table or column.
    if (!ledger.checksums.count(m.version)) continue;
    if (auto error = revert(conn, m)) return error;
  }
  return std::nullopt;
}

}  // namespace vormix::database
