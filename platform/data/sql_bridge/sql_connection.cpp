#include "platform/data/sql_bridge/sql_connection.h"

#include "platform/data/sql_bridge/sql_bridge.h"
#include "platform/data/sql_bridge/utf8_text.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>

namespace platform {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Finalizes a prepared statement whatever way the scope is left.
struct StatementGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StatementGuard() { sqlite3_finalize(stmt); }
};

// Pragmas that change the schema or how SQLite trusts it; reading them stays allowed.
bool writes_schema(const char* pragma, const char* value) {
  if (!value) return false;
  for (const char* name : {"writable_schema", "schema_version", "trusted_schema", "legacy_alter_table"}) {
    if (sqlite3_stricmp(pragma, name) == 0) return true;
  }
  return false;
}

// Binds one JSON value. Booleans become 1 and 0, structured values their JSON
// text, so a column of JSON kind receives the text the reader parses back.
int bind_value(sqlite3_stmt* stmt, int index, const json& v) {
  switch (v.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return sqlite3_bind_null(stmt, index);
    case json::value_t::boolean:
      return sqlite3_bind_int64(stmt, index, v.get<bool>() ? 1 : 0);
    case json::value_t::number_integer:
      return sqlite3_bind_int64(stmt, index, v.get<std::int64_t>());
    case json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
      return sqlite3_bind_double(stmt, index, static_cast<double>(u));
    }
    case json::value_t::number_float:
      return sqlite3_bind_double(stmt, index, v.get<double>());
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      return sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case json::value_t::binary: {
      const auto& b = v.get_binary();
      return sqlite3_bind_blob64(stmt, index, b.data(), b.size(), SQLITE_TRANSIENT);
    }
    case json::value_t::array:
    case json::value_t::object: {
      std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
  return SQLITE_MISUSE;
}

ordered_json column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return to_valid_utf8(std::string_view(p ? p : "", sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
      // Bytes as a list of numbers: JSON has no byte string.
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
      ordered_json bytes = ordered_json::array();
      for (int k = 0, n = sqlite3_column_bytes(stmt, i); k < n; ++k) bytes.push_back(p[k]);
      return bytes;
    }
    default:
      return nullptr;
  }
}

ordered_json row_object(sqlite3_stmt* stmt) {
  ordered_json row = ordered_json::object();
  for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    row[to_valid_utf8(name ? name : "")] = column_value(stmt, i);
  }
  return row;
}

std::string count_message(size_t given, size_t taken) {
  return std::to_string(given) + " values were bound but the statement takes " +
         std::to_string(taken);
}

}  // namespace

SqlConnection::SqlConnection(const std::string& path, int busy_timeout_ms) {
  // Read-write without CREATE: a missing file is an error, never a new file.
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqlBridgeError(message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_timeout_ms);
  int defensive = 0;
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive);
  sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_set_authorizer(db_, &SqlConnection::authorize, this);
  if (!defensive) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqlBridgeError("this SQLite cannot run in defensive mode");
  }
}

int SqlConnection::authorize(void* self, int action, const char* first, const char* second,
                             const char*, const char*) {
  auto* connection = static_cast<SqlConnection*>(self);
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      connection->refusal_ = "ATTACH, DETACH and VACUUM are not allowed on this database";
      return SQLITE_DENY;
    case SQLITE_TRANSACTION:
      if (!connection->in_batch_) return SQLITE_OK;
      connection->refusal_ = "a statement of a batch cannot begin or end a transaction: the batch is one";
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      if (first && writes_schema(first, second)) {
        connection->refusal_ = std::string("PRAGMA ") + first + " cannot be set on this database";
        return SQLITE_DENY;
      }
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

void SqlConnection::fail() const {
  // A refused statement fails with SQLite's bare "not authorized"; say what was refused.
  if (!refusal_.empty()) throw SqlBridgeError(refusal_);
  throw SqlBridgeError(sqlite3_errmsg(db_));
}

SqlConnection::~SqlConnection() { sqlite3_close_v2(db_); }

SqlConnection::Outcome SqlConnection::run(const std::string& query, const json& values) {
  std::lock_guard lock(mutex_);
  return run_locked(query, values);
}

SqlConnection::Outcome SqlConnection::run_locked(const std::string& query, const json& values) {
  if (!values.is_null() && !values.is_array())
    throw SqlBridgeError("bound values must be a list");
  const size_t given = values.is_array() ? values.size() : 0;

  Outcome out;
  size_t used = 0;
  const char* tail = query.data();
  const char* end = query.data() + query.size();
  while (tail < end) {
    StatementGuard st;
    const char* next = nullptr;
    refusal_.clear();
    if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &st.stmt, &next) != SQLITE_OK)
      fail();
    tail = next;
    if (!st.stmt) continue;  // white space or a comment only

    const int params = sqlite3_bind_parameter_count(st.stmt);
    const bool last = [&] {
      // A lone statement must take exactly the values given; checked before
      // it runs so nothing half-bound ever executes.
      const char* p = tail;
      while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r' || *p == ';')) ++p;
      return p == end;
    }();
    if (used + params > given || (last && used + params != given))
      throw SqlBridgeError(count_message(given, used + params));
    for (int i = 1; i <= params; ++i)
      if (bind_value(st.stmt, i, values[used + i - 1]) != SQLITE_OK) fail();
    used += params;

    const auto total_before = sqlite3_total_changes64(db_);
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) out.rows.push_back(row_object(st.stmt));
    if (rc != SQLITE_DONE) fail();
    // changes() keeps the count of the last INSERT, UPDATE or DELETE, so it
    // only belongs to this statement when the total moved.
    if (sqlite3_total_changes64(db_) != total_before) out.rows_affected += sqlite3_changes64(db_);
  }
  if (used != given) throw SqlBridgeError(count_message(given, used));
  out.last_insert_id = sqlite3_last_insert_rowid(db_);
  return out;
}

void SqlConnection::exec_locked(const char* sql) {
  refusal_.clear();
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

ordered_json SqlConnection::run_batch(const json& statements) {
  if (!statements.is_array()) throw SqlBridgeError("the statements of a batch must be a list");
  for (const auto& statement : statements)
    if (!statement.is_object() || !statement.contains("query") || !statement["query"].is_string())
      throw SqlBridgeError("every statement of a batch must be an object with a text \"query\"");
  // Checked here, not by each statement as it runs: a value error raised
  // before the database sees the statement would read as a refusal after
  // a row the database turned down.
  for (const auto& statement : statements)
    if (statement.contains("values") && !statement["values"].is_null() && !statement["values"].is_array())
      throw SqlBridgeError("the values of every statement of a batch must be a list");

  std::lock_guard lock(mutex_);
  if (!sqlite3_get_autocommit(db_)) throw SqlBridgeError("a transaction is already open on this database");
  // IMMEDIATE: the write lock is taken (or waited for) before the first
  // statement, so a batch never fails halfway for want of it.
  exec_locked("BEGIN IMMEDIATE");
  // Until the end, the batch's statements may not end its transaction.
  in_batch_ = true;
  ordered_json outcomes = ordered_json::array();
  for (size_t i = 0; i < statements.size(); ++i) {
    const auto& statement = statements[i];
    try {
      auto outcome = run_locked(statement["query"].get<std::string>(), statement.value("values", json()));
      outcomes.push_back({{"rowsAffected", outcome.rows_affected}, {"lastInsertId", outcome.last_insert_id}});
    } catch (const std::exception& error) {
      // A failed constraint undoes only its own statement (unless the
      // statement's conflict clause ended the transaction itself).
      const bool refused = (sqlite3_errcode(db_) & 0xff) == SQLITE_CONSTRAINT && !sqlite3_get_autocommit(db_);
      if (refused) {
        outcomes.push_back({{"refused", error.what()}});
        continue;
      }
      in_batch_ = false;
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw SqlBridgeError("statement " + std::to_string(i + 1) + " of the batch failed, nothing of it was stored: " +
                           error.what());
    }
  }
  in_batch_ = false;
  try {
    exec_locked("COMMIT");
  } catch (const SqlBridgeError& error) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw SqlBridgeError(std::string("the batch could not be stored: ") + error.what());
  }
  return outcomes;
}

}  // namespace platform
