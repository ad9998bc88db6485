/*
 * Gives callers SQLite connections by address and runs their statements on them. load must come
 * first: it checks the address against the fixed list of database files, opens the file if needed
 * and records the address, which the other calls then look up. Two maps hold the state, one from
 * address to connection and one from canonical file to connection, and mutex_ guards both. handle
 * maps JSON commands onto these methods.
 */
#include "platform/data/sql_bridge/sql_bridge.h"

#include "platform/data/sql_bridge/sql_connection.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view kScheme = "sqlite:";

// The file path of an address "sqlite:" + absolute path.
std::string path_of(const std::string& address) {
  if (address.compare(0, kScheme.size(), kScheme) != 0)
    throw SqlBridgeError("database address must begin with \"sqlite:\"");
  std::string path = address.substr(kScheme.size());
  if (path.empty() || path.front() != '/')
    throw SqlBridgeError("database path must be absolute: " + path);
  if (path.find('\0') != std::string::npos)
    throw SqlBridgeError("database path holds a NUL byte");
  return path;
}

const nlohmann::json& member(const nlohmann::json& args, const char* key) {
  // Static, so the reference returned for a missing key stays valid after the return; callers see
  // a missing key as null.
  static const nlohmann::json null_value;
  if (!args.is_object()) throw SqlBridgeError("arguments must be an object");
  auto it = args.find(key);
  return it == args.end() ? null_value : *it;
}

std::string text_member(const nlohmann::json& args, const char* key) {
  const auto& v = member(args, key);
  if (!v.is_string()) throw SqlBridgeError(std::string("missing text argument \"") + key + "\"");
  return v.get<std::string>();
}

// The path with "..", "." and symbolic links resolved, as far as it exists.
std::filesystem::path canonical_of(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

}  // namespace

SqlBridge::SqlBridge(std::vector<std::filesystem::path> database_files, int busy_timeout_ms)
    : busy_timeout_ms_(busy_timeout_ms) {
  // Stored in the same canonical form load compares with, so a link or ".." in either spelling
  // does not matter.
  for (const auto& file : database_files) allowed_.push_back(canonical_of(file));
}

SqlBridge::~SqlBridge() = default;

std::string SqlBridge::load(const std::string& address) {
  const std::string path = path_of(address);
  std::lock_guard lock(mutex_);
  // An address already loaded returns before the file check and the limit, so repeating it works
  // even when the table is full.
  if (addresses_.count(address)) return address;
  const auto file = canonical_of(path);
  if (std::find(allowed_.begin(), allowed_.end(), file) == allowed_.end())
    throw SqlBridgeError("database " + path + " is not one of this program's databases");
  if (addresses_.size() >= kMaxAddresses) throw SqlBridgeError("too many database addresses are open");
  // Keyed by file, so "sqlite:/a/x.db" and "sqlite:/a/./x.db" are two addresses on one connection.
  // The lookup inserts an empty slot, which is erased when opening throws; otherwise a null entry
  // would stay in the map.
  auto& connection = connections_[file];
  if (!connection) {
    try {
      connection = std::make_shared<SqlConnection>(file.string(), busy_timeout_ms_);
    } catch (...) {
      connections_.erase(file);
      throw;
    }
  }
  addresses_.emplace(address, connection);
  return address;
}

std::shared_ptr<SqlConnection> SqlBridge::connection(const std::string& db) {
  std::lock_guard lock(mutex_);
  auto it = addresses_.find(db);
  if (it == addresses_.end()) throw SqlBridgeError("database " + db + " is not loaded");
  // Returns a shared copy, so the lock is dropped before the statement runs and a slow query does
  // not hold up load or other lookups.
  return it->second;
}

nlohmann::ordered_json SqlBridge::select(const std::string& db, const std::string& query,
                                         const nlohmann::json& values) {
  return connection(db)->run(query, values).rows;
}

nlohmann::ordered_json SqlBridge::execute(const std::string& db, const std::string& query,
                                          const nlohmann::json& values) {
  auto outcome = connection(db)->run(query, values);
  return {{"rowsAffected", outcome.rows_affected}, {"lastInsertId", outcome.last_insert_id}};
}

nlohmann::ordered_json SqlBridge::batch(const std::string& db, const nlohmann::json& statements) {
  return connection(db)->run_batch(statements);
}

nlohmann::ordered_json SqlBridge::handle(const std::string& command, const nlohmann::json& args) {
  if (command == "load") return load(text_member(args, "db"));
  if (command == "select")
    return select(text_member(args, "db"), text_member(args, "query"), member(args, "values"));
  if (command == "execute")
    return execute(text_member(args, "db"), text_member(args, "query"), member(args, "values"));
  if (command == "batch") return batch(text_member(args, "db"), member(args, "statements"));
  throw SqlBridgeError("unknown SQL bridge command: " + command);
}

}  // namespace platform
