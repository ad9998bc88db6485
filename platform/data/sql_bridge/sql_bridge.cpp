#include "platform/data/sql_bridge/sql_bridge.h"

#include "platform/data/sql_bridge/sql_connection.h"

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

}  // namespace

SqlBridge::SqlBridge() = default;
SqlBridge::~SqlBridge() = default;

std::string SqlBridge::load(const std::string& address) {
  std::string path = path_of(address);
  std::lock_guard lock(mutex_);
  if (!connections_.count(address))
    connections_.emplace(address, std::make_shared<SqlConnection>(path, kBusyTimeoutMs));
  return address;
}

std::shared_ptr<SqlConnection> SqlBridge::connection(const std::string& db) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(db);
  if (it == connections_.end()) throw SqlBridgeError("database " + db + " is not loaded");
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

nlohmann::ordered_json SqlBridge::handle(const std::string& command, const nlohmann::json& args) {
  if (command == "load") return load(text_member(args, "db"));
  if (command == "select")
    return select(text_member(args, "db"), text_member(args, "query"), member(args, "values"));
  if (command == "execute")
    return execute(text_member(args, "db"), text_member(args, "query"), member(args, "values"));
  throw SqlBridgeError("unknown SQL bridge command: " + command);
}

}  // namespace platform
