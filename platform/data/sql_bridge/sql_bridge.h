// SQL bridge: pages reach SQLite database files through it with connections
// of its own, separate from any other connection in the process. SQLite's
// file locking keeps the writers apart; a busy timeout makes a writer wait
// for the lock instead of failing at once.
//
// Only the database files named at construction can be opened, however a
// page spells their address, and each file has one connection however many
// addresses name it.
//
// Every operation throws SqlBridgeError with a message meant for the caller
// (SQLite's own message for database errors); the caller turns it into a
// rejection. All operations may be called from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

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

  // Different spellings of the allowed files' addresses kept at once; a page
  // cannot pile up more.
  static constexpr std::size_t kMaxAddresses = 32;

  // `database_files`: the absolute paths of the only files pages may open;
  // `busy_timeout_ms`: how long a statement waits for another connection's
  // lock before it fails with "database is locked".
  explicit SqlBridge(std::vector<std::filesystem::path> database_files,
                     int busy_timeout_ms = kBusyTimeoutMs);
  ~SqlBridge();
  SqlBridge(const SqlBridge&) = delete;
  SqlBridge& operator=(const SqlBridge&) = delete;

  // Opens the database named by "sqlite:" + absolute path and answers the
  // name under which select and execute address it (the address itself).
  // A file that does not exist is never created, and a file that is not one
  // of the allowed files is refused. Loading an address of a file already
  // open reuses its connection.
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

  // Runs the statements [{"query": text, "values": [..]}, ..] in one
  // transaction and answers one outcome per statement: {"rowsAffected",
  // "lastInsertId"}, or {"refused": message} for a statement the database
  // turned down (a failed constraint), which is left out. Any other failure
  // rolls back every statement of the batch and throws.
  nlohmann::ordered_json batch(const std::string& db, const nlohmann::json& statements);

  // JSON adapters for a bridge that routes (command, args):
  //   load    {"db": "sqlite:/abs/path"}
  //   select  {"db": name, "query": text, "values": [..]}
  //   execute {"db": name, "query": text, "values": [..]}
  //   batch   {"db": name, "statements": [{"query": text, "values": [..]}, ..]}
  nlohmann::ordered_json handle(const std::string& command, const nlohmann::json& args);

 private:
  std::shared_ptr<SqlConnection> connection(const std::string& db);

  std::vector<std::filesystem::path> allowed_;  // canonical
  int busy_timeout_ms_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<SqlConnection>> connections_;  // by canonical file
  std::map<std::string, std::shared_ptr<SqlConnection>> addresses_;
};

}  // namespace platform
