/*
 * Keeps users, token digests, records and one-time values in a single SQLite connection. Public
 * methods take mutex_, prepare a Statement, bind values and step it; reads of users and records go
 * through query_user and query_records, which turn rows into structs. Those two helpers do not
 * lock, as mutex_ is not recursive and their callers already hold it. Parameters count from 1 and
 * columns from 0.
 */
#include "tools/account-service/store.h"

#include <sqlite3.h>

#include <stdexcept>

namespace account_service {

namespace {

// One prepared statement, finalized on every path.
class Statement {
 public:
  // When preparing fails, SQLite leaves stmt_ null, so throwing without the destructor leaks
  // nothing.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("account-service store: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  void bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as the result of
    // dump() may be bound.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void bind_null(int index) { sqlite3_bind_null(stmt_, index); }
  int step() { return sqlite3_step(stmt_); }
  std::string text(int column) const {
    // The text is fetched before its byte count, so the count belongs to the UTF-8 form. A NULL
    // column reads as an empty string, which is how a missing public id comes back.
    auto p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// For the callbacks of query_user and query_records, which get the raw statement rather than a
// Statement.
void bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Runs at each opening, hence IF NOT EXISTS. NOCASE on email applies to both the UNIQUE check and
// later comparisons, for ASCII letters. The unique index on (kind, public_id) lets many rows have
// a NULL public_id, since SQLite treats NULLs as distinct. AUTOINCREMENT keeps the id of a deleted
// record from being given out again.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL DEFAULT '',
  display_name TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  user_id INTEGER NOT NULL,
  public_id TEXT,
  body TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS records_public_id_idx ON records (kind, public_id);
CREATE INDEX IF NOT EXISTS records_owner_idx ON records (kind, user_id);
)SQL";

}  // namespace

Store::Store(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails; the message is read from it before it
    // is closed, and closing is done here because the destructor does not run after a throw.
    std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  // Waits up to five seconds for a lock held by another connection before a statement fails as
  // busy.
  sqlite3_busy_timeout(db_, 5000);
  exec(kSchema);
  // Stored records get ids far above the demo catalogue's.
  Statement seq(db_, "SELECT count(*) FROM sqlite_sequence WHERE name = 'records'");
  if (seq.step() == SQLITE_ROW && seq.integer(0) == 0) {
    Statement init(db_, "INSERT INTO sqlite_sequence (name, seq) VALUES ('records', ?)");
    init.bind(1, kFirstStoredRecordId - 1);
    init.step();
  }
}

Store::~Store() { sqlite3_close(db_); }

void Store::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before being freed.
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("account-service store: " + message);
  }
}

// The caller holds mutex_, and its SELECT must list id, email, password_hash, display_name and
// created_at in that order, as columns are read by position. Just the first row is used.
std::optional<User> Store::query_user(const char* sql,
                                      const std::function<void(sqlite3_stmt*)>& bind) {
  Statement stmt(db_, sql);
  bind(stmt.get());
  if (stmt.step() != SQLITE_ROW) return std::nullopt;
  return User{stmt.integer(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4)};
}

std::optional<User> Store::create_user(const std::string& email, const std::string& password_hash,
                                       const std::string& display_name) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_,
                 "INSERT INTO users (email, password_hash, display_name) VALUES (?, ?, ?)");
  stmt.bind(1, email);
  stmt.bind(2, password_hash);
  stmt.bind(3, display_name);
  // A taken address breaks the UNIQUE rule and ends here, as does any other failed insert.
  if (stmt.step() != SQLITE_DONE) return std::nullopt;
  // The last row id belongs to the connection, so the lock must cover the insert and this read, or
  // another thread's insert could come between.
  int64_t id = sqlite3_last_insert_rowid(db_);
  return query_user(
      "SELECT id, email, password_hash, display_name, created_at FROM users WHERE id = ?",
      [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, id); });
}

// The comparison takes the column's NOCASE rule, so an address typed in capitals finds the same
// user.
std::optional<User> Store::find_user_by_email(const std::string& email) {
  std::lock_guard lock(mutex_);
  return query_user(
      "SELECT id, email, password_hash, display_name, created_at FROM users WHERE email = ?",
      [&](sqlite3_stmt* s) { bind_text(s, 1, email); });
}

std::optional<User> Store::find_user(int64_t id) {
  std::lock_guard lock(mutex_);
  return query_user(
      "SELECT id, email, password_hash, display_name, created_at FROM users WHERE id = ?",
      [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, id); });
}

void Store::add_token(const std::string& digest, int64_t user_id) {
  std::lock_guard lock(mutex_);
  // A digest that is already stored is reassigned to the given user instead of failing. A user may
  // hold several tokens, since the digest alone is the key.
  Statement stmt(db_, "INSERT OR REPLACE INTO tokens (digest, user_id) VALUES (?, ?)");
  stmt.bind(1, digest);
  stmt.bind(2, user_id);
  stmt.step();
}

std::optional<int64_t> Store::user_for_token(const std::string& digest) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "SELECT user_id FROM tokens WHERE digest = ?");
  stmt.bind(1, digest);
  if (stmt.step() != SQLITE_ROW) return std::nullopt;
  return stmt.integer(0);
}

// The caller holds mutex_, and its SELECT must list id, kind, user_id, public_id and body in that
// order. No match gives an empty vector.
std::vector<StoredRecord> Store::query_records(const char* sql,
                                               const std::function<void(sqlite3_stmt*)>& bind) {
  Statement stmt(db_, sql);
  bind(stmt.get());
  std::vector<StoredRecord> out;
  while (stmt.step() == SQLITE_ROW) {
    StoredRecord r;
    r.id = stmt.integer(0);
    r.kind = stmt.text(1);
    r.user_id = stmt.integer(2);
    r.public_id = stmt.text(3);
    // With exceptions off, unreadable text yields a discarded value. That, or JSON such as [1,2],
    // becomes {}, so callers can rely on body being an object.
    r.body = nlohmann::json::parse(stmt.text(4), nullptr, false);
    if (r.body.is_discarded() || !r.body.is_object()) r.body = nlohmann::json::object();
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<StoredRecord> Store::insert_record(const std::string& kind, int64_t user_id,
                                                 const std::string& public_id,
                                                 const nlohmann::json& body) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "INSERT INTO records (kind, user_id, public_id, body) VALUES (?, ?, ?, ?)");
  stmt.bind(1, kind);
  stmt.bind(2, user_id);
  // An empty string would count as a value in the unique index, and a second record of the kind
  // without a public id would be refused; NULL does not collide.
  if (public_id.empty()) {
    stmt.bind_null(3);
  } else {
    stmt.bind(3, public_id);
  }
  // Invalid UTF-8 is replaced rather than making dump throw. The record returned below carries the
  // body as passed, not as read back.
  stmt.bind(4, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (stmt.step() != SQLITE_DONE) return std::nullopt;
  return StoredRecord{sqlite3_last_insert_rowid(db_), kind, user_id, public_id, body};
}

// The owner is part of the condition, so another user's record looks the same as one that does not
// exist.
std::optional<StoredRecord> Store::find_record(const std::string& kind, int64_t user_id,
                                               int64_t id) {
  std::lock_guard lock(mutex_);
  auto rows = query_records(
      "SELECT id, kind, user_id, public_id, body FROM records WHERE kind = ? AND user_id = ? AND id = ?",
      [&](sqlite3_stmt* s) {
        bind_text(s, 1, kind);
        sqlite3_bind_int64(s, 2, user_id);
        sqlite3_bind_int64(s, 3, id);
      });
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::optional<StoredRecord> Store::find_record_by_public_id(const std::string& kind,
                                                            int64_t user_id,
                                                            const std::string& public_id) {
  std::lock_guard lock(mutex_);
  // At most one row can match, because the unique index covers kind and public_id.
  auto rows = query_records(
      "SELECT id, kind, user_id, public_id, body FROM records "
      "WHERE kind = ? AND user_id = ? AND public_id = ?",
      [&](sqlite3_stmt* s) {
        bind_text(s, 1, kind);
        sqlite3_bind_int64(s, 2, user_id);
        bind_text(s, 3, public_id);
      });
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// Overwrites the whole body without merging fields. The id alone picks the row, so kind and owner
// have to be settled before the call; an unknown id changes nothing.
void Store::replace_body(int64_t id, const nlohmann::json& body) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "UPDATE records SET body = ? WHERE id = ?");
  stmt.bind(1, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  stmt.bind(2, id);
  stmt.step();
}

void Store::delete_record(int64_t id) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "DELETE FROM records WHERE id = ?");
  stmt.bind(1, id);
  stmt.step();
}

// Ids grow with each insert, so ordering by id gives the oldest record first.
std::vector<StoredRecord> Store::records_of(const std::string& kind, int64_t user_id) {
  std::lock_guard lock(mutex_);
  return query_records(
      "SELECT id, kind, user_id, public_id, body FROM records WHERE kind = ? AND user_id = ? ORDER BY id",
      [&](sqlite3_stmt* s) {
        bind_text(s, 1, kind);
        sqlite3_bind_int64(s, 2, user_id);
      });
}

std::vector<StoredRecord> Store::all_records_of(const std::string& kind) {
  std::lock_guard lock(mutex_);
  return query_records(
      "SELECT id, kind, user_id, public_id, body FROM records WHERE kind = ? ORDER BY id",
      [&](sqlite3_stmt* s) { bind_text(s, 1, kind); });
}

// `make` runs while mutex_ is held, so it must not call back into this Store. Holding the lock
// throughout keeps two threads from both finding the key missing and making different values.
std::string Store::meta(const std::string& key, const std::function<std::string()>& make) {
  std::lock_guard lock(mutex_);
  {
    // The inner block finalizes this SELECT before the insert is prepared.
    Statement stmt(db_, "SELECT value FROM meta WHERE key = ?");
    stmt.bind(1, key);
    if (stmt.step() == SQLITE_ROW) return stmt.text(0);
  }
  std::string value = make();
  Statement insert(db_, "INSERT INTO meta (key, value) VALUES (?, ?)");
  insert.bind(1, key);
  insert.bind(2, value);
  insert.step();
  return value;
}

}  // namespace account_service
