// One SQLite connection of the SQL bridge. Statements on it run one at a
// time (its own lock), so the changes count and last insert id read after a
// statement belong to that statement.
//
// Pages send whatever SQL they like, so the connection runs in SQLite's
// defensive mode and an authorizer refuses what would reach beyond the one
// file or break its schema for good: ATTACH, DETACH (and with them VACUUM,
// which attaches its target) and pragmas that write the schema.
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

struct sqlite3;

namespace platform {

class SqlConnection {
 public:
  // Opens an existing file read-write; throws SqlBridgeError otherwise.
  SqlConnection(const std::string& path, int busy_timeout_ms);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs every statement of the text in turn; the bound values are consumed
  // in order by the statements' parameters. Rows of all statements that
  // yield rows are collected; the changes of all statements are summed.
  struct Outcome {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    long long rows_affected = 0;
    long long last_insert_id = 0;
  };
  Outcome run(const std::string& query, const nlohmann::json& values);

  // Runs the statements ({"query", "values"} each, as for `run`) in one
  // transaction: one lock, one journal and one sync for all of them. A
  // statement the database turns down (a constraint failed) is left out and
  // its slot answers {"refused": message}; the others answer
  // {"rowsAffected", "lastInsertId"}. Any other failure rolls the whole batch
  // back and throws, naming the statement.
  nlohmann::ordered_json run_batch(const nlohmann::json& statements);

 private:
  Outcome run_locked(const std::string& query, const nlohmann::json& values);
  void exec_locked(const char* sql);

  static int authorize(void* self, int action, const char* first, const char* second,
                       const char* database, const char* trigger);
  [[noreturn]] void fail() const;

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::string refusal_;
  bool in_batch_ = false;  // while a batch's own statements run  // why the authorizer refused the statement being prepared
};

}  // namespace platform
