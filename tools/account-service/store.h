// The stand-in's own state in one SQLite file: users, their tokens (stored as
// digests), their records, and a few values made once per file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace account_service {

struct User {
  int64_t id = 0;
  std::string email;
  std::string password_hash;  // empty: the user can only come in through single sign-on
  std::string display_name;
  std::string created_at;
};

struct StoredRecord {
  int64_t id = 0;
  std::string kind;
  int64_t user_id = 0;
  std::string public_id;      // empty when the kind has none
  nlohmann::json body;        // the fields, without id, user_id and public_id
};

// Ids that the service gives to stored records start above this, so that
// they never meet the ids of the built-in demo records.
inline constexpr int64_t kFirstStoredRecordId = 10001;

class Store {
 public:
  // Opens or creates the file; throws std::runtime_error when it cannot.
  explicit Store(const std::filesystem::path& file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Nullopt when the address is taken (compared without letter case).
  std::optional<User> create_user(const std::string& email, const std::string& password_hash,
                                  const std::string& display_name);
  std::optional<User> find_user_by_email(const std::string& email);
  std::optional<User> find_user(int64_t id);

  void add_token(const std::string& digest, int64_t user_id);
  std::optional<int64_t> user_for_token(const std::string& digest);

  // Nullopt when the public id is already used by a record of that kind.
  std::optional<StoredRecord> insert_record(const std::string& kind, int64_t user_id,
                                            const std::string& public_id,
                                            const nlohmann::json& body);
  std::optional<StoredRecord> find_record(const std::string& kind, int64_t user_id, int64_t id);
  std::optional<StoredRecord> find_record_by_public_id(const std::string& kind, int64_t user_id,
                                                       const std::string& public_id);
  void replace_body(int64_t id, const nlohmann::json& body);
  void delete_record(int64_t id);
  std::vector<StoredRecord> records_of(const std::string& kind, int64_t user_id);
  // Every record of a kind, whoever owns it (the demo endpoints look up credentials).
  std::vector<StoredRecord> all_records_of(const std::string& kind);

  // The value stored under `key`, made by `make` and stored the first time.
  std::string meta(const std::string& key, const std::function<std::string()>& make);

 private:
  void exec(const char* sql);
  std::vector<StoredRecord> query_records(const char* sql,
                                          const std::function<void(sqlite3_stmt*)>& bind);
  std::optional<User> query_user(const char* sql,
                                 const std::function<void(sqlite3_stmt*)>& bind);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace account_service
