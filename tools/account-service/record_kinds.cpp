/*
 * Holds one table that describes the record kinds, and the checks that are driven by it. A caller
 * looks up a kind by its table name, then uses that entry to filter incoming JSON down to the
 * writable fields and to collect messages about the required ones. Creating and changing share the
 * same check per field and differ only in how they treat a missing one. Nothing here stores a
 * record.
 */
#include "tools/account-service/record_kinds.h"

#include <algorithm>
#include <cctype>

namespace account_service {

const std::vector<RecordKind>& record_kinds() {
  // Built on the first call and never changed afterwards, so the pointers that `find_record_kind`
  // returns into it stay valid. Each entry follows the member order of `RecordKind`: table,
  // fields, required, prefix, owner flag.
  static const std::vector<RecordKind> kinds = {
      {"apps",
       {"id", "title", "directive", "description", "image_url", "direct_image_url", "actions",
        "authentication_method"},
       {"title", "directive"},
       "",
       false},
      {"aliases", {"id", "handle", "command", "public_id", "user_id"}, {"handle", "command"}, "als_", true},
      {"shortcuts",
       {"id", "public_id", "title", "kind", "keys", "target", "platform", "updated_at", "user_id"},
       {"title", "kind", "keys", "target"},
       "sht_",
       true},
      {"actions",
       {"id", "vector", "kind", "position", "description", "is_primary", "takes_parameters",
        "takes_multiple_parameters", "base_url", "format", "parameters", "app_id"},
       {"vector", "base_url", "app_id"},
       "",
       false},
      {"parameters",
       {"id", "argument", "default_argument", "key", "flag", "kind", "dynamic", "title", "label",
        "datatype", "description", "required", "autofill", "is_primary", "action_id"},
       {"key", "flag", "label", "action_id"},
       "",
       false},
      {"authentication_methods",
       {"id", "app_id", "kind", "token", "token_name", "response_type", "client_id", "redirect_uri",
        "scope", "state", "custom_oauth_headers"},
       {"app_id", "kind"},
       "",
       false},
      {"action_response_parsers",
       {"id", "action_id", "collection_expression", "title_expression", "subtitle_expression",
        "metadata_url_expression"},
       {"action_id", "title_expression"},
       "",
       false},
      {"authentication_credentials",
       {"id", "user_id", "authentication_method_id", "access_token", "refresh_token", "expires_at",
        "scoped_token"},
       {"authentication_method_id"},
       "",
       true},
  };
  return kinds;
}

// Null for an unknown table, so check the result before using it. The match is exact, including
// letter case.
const RecordKind* find_record_kind(std::string_view table) {
  for (const auto& kind : record_kinds()) {
    if (kind.table == table) return &kind;
  }
  return nullptr;
}

nlohmann::json writable_fields(const RecordKind& kind, const nlohmann::json& source) {
  nlohmann::json out = nlohmann::json::object();
  // Anything but an object yields an empty object rather than an error.
  if (!source.is_object()) return out;
  for (const auto& field : kind.fields) {
    if (field == "id" || field == "user_id" || field == "public_id") continue;
    auto it = source.find(field);
    // A field that is absent stays absent, while an explicit null is copied, so a change can tell
    // "leave it" from "clear it".
    if (it != source.end()) out[field] = *it;
  }
  return out;
}

std::string humanize_field(std::string_view field) {
  std::string out(field);
  std::replace(out.begin(), out.end(), '_', ' ');
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

namespace {

// Required fields that hold text must hold text; the others may be any
// non-null value (ids are numbers, but a page may send them as text).
bool is_text_field(std::string_view field) {
  // These three name other records by id. A new required field counts as text unless it is added
  // here.
  return field != "app_id" && field != "action_id" && field != "authentication_method_id";
}

// A field that may hold the empty text (a palette shortcut has no target).
bool may_be_empty(std::string_view field) { return field == "target"; }

void check_required(const std::string& field, const nlohmann::json& value,
                    std::vector<std::string>& messages) {
  // The order matters: null and empty text are caught first, so each field gets one message at
  // most. An empty `target` passes here and then also passes as text, but a null one is still
  // refused.
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty() &&
                          !may_be_empty(field))) {
    messages.push_back(humanize_field(field) + " can't be blank");
  } else if (is_text_field(field) && !value.is_string()) {
    messages.push_back(humanize_field(field) + " must be a text");
  } else if (!is_text_field(field) && !value.is_number_integer() && !value.is_string()) {
    // For `app_id`, both 7 and "7" pass, while 7.5 or true gives "App id must be an id".
    messages.push_back(humanize_field(field) + " must be an id");
  }
}

}  // namespace

std::vector<std::string> validate_new_record(const RecordKind& kind, const nlohmann::json& body) {
  std::vector<std::string> messages;
  for (const auto& field : kind.required) {
    auto it = body.find(field);
    // A missing field is checked as null, so it is reported as blank. All required fields are gone
    // through, and the user sees every problem at once.
    check_required(field, it == body.end() ? nlohmann::json() : *it, messages);
  }
  return messages;
}

std::vector<std::string> validate_change(const RecordKind& kind, const nlohmann::json& change) {
  std::vector<std::string> messages;
  for (const auto& field : kind.required) {
    auto it = change.find(field);
    // A field left out keeps its stored value and needs no check, but one sent as null is refused
    // just as on creation.
    if (it != change.end()) check_required(field, *it, messages);
  }
  return messages;
}

}  // namespace account_service
