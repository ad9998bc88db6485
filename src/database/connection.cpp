#include "src/database/connection.h"

#include <sqlite3.h>

namespace vormix::database {
namespace {

// How long a statement waits for another connection's lock (the pages' own
// connections, a second migration command) before it gives up.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

void Connection::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<Connection> Connection::open(const std::string& path) {
  sqlite3* raw = nullptr;
  // READWRITE without CREATE: a missing file is an error, never made here.
  // FULLMUTEX: serialized mode, so a handle is safe whatever thread uses it.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) {
    return Result<Connection>::failure(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // SQLite reads the file lazily; read the schema now so that a file that is
  // not a database fails the open rather than the first migration.
  if (Status probe = conn.execute_batch("SELECT count(*) FROM sqlite_schema;"); !probe) {
    return Result<Connection>::failure(probe.message());
  }
  return conn;
}

Status Connection::execute_batch(const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error);
  if (rc == SQLITE_OK) return Status::success();
  std::string message = error ? error : sqlite3_errstr(rc);
  sqlite3_free(error);
  return Status::failure(std::move(message));
}

std::string Connection::last_error() const { return sqlite3_errmsg(db_.get()); }

}  // namespace vormix::database
