// SQL bridge: pages reach SQLite database files through it with connections
// of its own, separate from any other connection in the process. SQLite's
// file locking keeps the writers apart; a busy timeout makes a writer wait
// for the lock instead of failing at once.
//
// Every operation throws SqlBridgeError with a message meant for the caller
// (SQLite's own message for database errors); the caller turns it into a
// rejection. All operations may be called from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform {

class SqlConnection;

class SqlBridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqlBridge {
 public:
  // How long a statement waits for another connection's lock on the file.
  static constexpr int kBusyTimeoutMs = 5000;

  SqlBridge();
  ~SqlBridge();
  SqlBridge(const SqlBridge&) = delete;
  SqlBridge& operator=(const SqlBridge&) = delete;

  // Opens the database named by "sqlite:" + absolute path and answers the
  // name under which select and execute address it (the address itself).
  // A file that does not exist is never created. Loading an address that is
  // already open reuses its connection.
  std::string load(const std::string& address);

  // Runs a statement with positional bound values (a JSON array) and answers
  // its rows: a JSON array of objects whose keys keep the statement's column
  // order.
  nlohmann::ordered_json select(const std::string& db, const std::string& query,
                                const nlohmann::json& values);

  // Runs a statement with positional bound values and answers
  // {"rowsAffected": n, "lastInsertId": id}.
  nlohmann::ordered_json execute(const std::string& db, const std::string& query,
                                 const nlohmann::json& values);

  // JSON adapters for a bridge that routes (command, args):
  //   load    {"db": "sqlite:/abs/path"}
  //   select  {"db": name, "query": text, "values": [..]}
  //   execute {"db": name, "query": text, "values": [..]}
  nlohmann::ordered_json handle(const std::string& command, const nlohmann::json& args);

 private:
  std::shared_ptr<SqlConnection> connection(const std::string& db);

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SqlConnection>> connections_;
};

}  // namespace platform
