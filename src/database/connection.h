// One SQLite connection, owned by the operation that opened it and closed
// when it goes out of scope. Used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "src/database/status.h"

struct sqlite3;

namespace vormix::database {

class Connection {
 public:
  // Opens an existing database file for reading and writing. Never creates a
  // missing file; fails when the file cannot be opened or is not an SQLite
  // database (the header is read at once, so a bad file fails here).
  static Result<Connection> open(const std::string& path);

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  ~Connection() = default;

  // Runs one or more statements, each ended by ";", as one batch.
  Status execute_batch(const std::string& sql);
  // The database's last error message.
  std::string last_error() const;
  sqlite3* handle() const { return db_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  explicit Connection(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace vormix::database
