// The eight kinds of record that a user bundle carries, and what the service
// accepts in each when a page creates or changes one.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace account_service {

struct RecordKind {
  std::string table;                  // also the bundle key and the URL segment
  std::vector<std::string> fields;    // every field the bundle carries, `id` first
  std::vector<std::string> required;  // must be present and not null on create
  std::string public_id_prefix;       // "" when the kind has no public id
  bool has_user_id = false;           // the record names its owner
};

// The eight kinds in bundle order ("apps" first, "authentication_credentials" last).
const std::vector<RecordKind>& record_kinds();
const RecordKind* find_record_kind(std::string_view table);

// Keeps only the kind's own fields of `source`, minus the ones the service
// owns (`id`, `user_id`, `public_id`).
nlohmann::json writable_fields(const RecordKind& kind, const nlohmann::json& source);

// Messages for the user ("Title can't be blank", ...) for a record about to be
// created; empty when it is acceptable.
std::vector<std::string> validate_new_record(const RecordKind& kind, const nlohmann::json& body);
// The same for a change: only the fields it names are checked.
std::vector<std::string> validate_change(const RecordKind& kind, const nlohmann::json& change);

// "title" -> "Title", "token_name" -> "Token name".
std::string humanize_field(std::string_view field);

}  // namespace account_service
