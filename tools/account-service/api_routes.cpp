/*
 * Answers the JSON API for accounts and their records: signing up and in, fetching everything at
 * once, and creating, changing or deleting one record. Requests for records first pass a wrapper
 * that turns the bearer token into a user. The handler then finds the record kind, reads the body,
 * keeps the writable fields, validates them and only then touches the store. Each failure sends
 * its own status with a list of messages and returns at once. The routes hold the shared context
 * by reference, so it must outlive the server.
 */
#include "tools/account-service/demo_catalogue.h"
#include "tools/account-service/http_util.h"
#include "tools/account-service/record_kinds.h"
#include "tools/account-service/routes.h"
#include "tools/account-service/secrets.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace account_service {

using nlohmann::json;

namespace {

// The limits are compared with std::string sizes, so they count bytes: a letter such as é counts
// as two in UTF-8.
constexpr size_t kMinPasswordLength = 8;
constexpr size_t kMaxPasswordLength = 128;
constexpr size_t kMaxEmailLength = 254;
constexpr size_t kMaxPublicIdLength = 64;
constexpr int64_t kCredentialLifetimeSeconds = 3600;

const char* const kNotSignedIn = "You need to sign in or sign up before continuing.";
const char* const kBadSignIn = "Invalid login credentials. Please try again.";

bool plausible_email(const std::string& email) {
  static const std::regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s.]{2,}$)");
  return email.size() <= kMaxEmailLength && std::regex_match(email, pattern);
}

// Gives at most one message per field, but reports both fields together. An empty result means
// that the input is acceptable.
std::vector<std::string> sign_up_errors(const std::string& email, const std::string& password) {
  std::vector<std::string> messages;
  if (email.empty()) {
    messages.emplace_back("Email can't be blank");
  } else if (!plausible_email(email)) {
    messages.emplace_back("Email is invalid");
  }
  if (password.empty()) {
    messages.emplace_back("Password can't be blank");
  } else if (password.size() < kMinPasswordLength) {
    messages.emplace_back("Password is too short (minimum is 8 characters)");
  } else if (password.size() > kMaxPasswordLength) {
    messages.emplace_back("Password is too long (maximum is 128 characters)");
  }
  return messages;
}

// The order settles clashes: body fields are written after id and public_id, and user_id comes
// last so that the stored owner stands.
json record_json(const RecordKind& kind, const StoredRecord& record) {
  json out = {{"id", record.id}};
  if (!kind.public_id_prefix.empty()) out["public_id"] = record.public_id;
  for (auto it = record.body.begin(); it != record.body.end(); ++it) out[it.key()] = it.value();
  if (kind.has_user_id) out["user_id"] = record.user_id;
  return out;
}

// The record addressed by "/<id>" or "/-1?public_id=...": the public id,
// when given, decides, since a locally made record's id may not be ours.
std::optional<StoredRecord> addressed_record(const httplib::Request& req, Context& ctx,
                                             const RecordKind& kind, int64_t user_id) {
  // A missing parameter reads as an empty string, so "?public_id=" is treated like none at all.
  auto public_id = req.get_param_value("public_id");
  if (!public_id.empty()) return ctx.store.find_record_by_public_id(kind.table, user_id, public_id);
  int64_t id = 0;
  try {
    // The route's pattern allows at most 18 digits, which fit in 64 bits. The catch keeps a wider
    // pattern from ending in an exception.
    id = std::stoll(req.matches[2].str());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // An id such as -1 is a placeholder that needs a public id beside it. By itself it addresses
  // nothing, and the caller answers 404.
  if (id <= 0) return std::nullopt;
  return ctx.store.find_record(kind.table, user_id, id);
}

// Runs `handler` for a signed-in user, or answers 401.
template <typename Handler>
httplib::Server::Handler signed_in(Context& ctx, Handler handler) {
  // The handler is copied into the returned function, while the context is held by reference. The
  // user is looked up anew for each request, and the handler does not run without one.
  return [&ctx, handler](const httplib::Request& req, httplib::Response& res) {
    auto user = authenticated_user(req, ctx);
    if (!user) return send_errors(res, 401, {kNotSignedIn});
    handler(req, res, *user);
  };
}

void sign_up(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = json_object_body(req);
  if (!body) return send_errors(res, 400, {"The request body must be a JSON object"});
  // A body without "user" becomes an empty object, so both fields are reported as blank with a 422
  // instead of failing here.
  json user = body->value("user", json::object());
  std::string email = text_of(user, "email");
  std::string password = text_of(user, "password");
  auto messages = sign_up_errors(email, password);
  // The store is asked only when the input itself is acceptable.
  if (messages.empty() && ctx.store.find_user_by_email(email)) {
    messages.emplace_back("Email has already been taken");
  }
  if (!messages.empty()) return send_errors(res, 422, messages);
  auto created = create_user_with_demo_records(ctx, email, hash_password(password, ctx.config.password_hashing),
                                               email.substr(0, email.find('@')));
  // Another request may take the address after the lookup above, so a refused insert gets the same
  // answer.
  if (!created) return send_errors(res, 422, {"Email has already been taken"});
  // No token is issued here, so a new user has to sign in next.
  send_json(res, 201, user_json(*created));
}

// Accepts either an email with a password or a token issued earlier. The password wins when both
// are sent, and a wrong one does not fall back to the token.
void sign_in(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = json_object_body(req);
  // Unlike sign-up, an unreadable body gets no 400: it leaves all three fields empty and ends in
  // the common 401.
  json user = body ? body->value("user", json::object()) : json::object();
  std::string email = text_of(user, "email");
  std::string password = text_of(user, "password");
  std::string token = text_of(user, "access_token");

  std::optional<User> found;
  if (!email.empty() && !password.empty()) {
    found = ctx.store.find_user_by_email(email);
    if (found && verify_password(found->password_hash, password)) {
      token = issue_token(ctx, found->id);
    } else {
      // Clears the user that was found, so a wrong password gives the same answer as an unknown
      // email.
      found.reset();
    }
  } else if (!token.empty()) {
    // No new token is made on this path. The one that was sent goes back in the response header.
    auto user_id = ctx.store.user_for_token(token_digest(token));
    if (user_id) found = ctx.store.find_user(*user_id);
  }
  if (!found) return send_errors(res, 401, {kBadSignIn});
  res.set_header("access-token", token);
  send_json(res, 200, user_json(*found));
}

void bundle(Context& ctx, const httplib::Request&, httplib::Response& res, const User& user) {
  json out = demo_catalogue(ctx.config.origin, ctx.mock_token);
  for (const auto& kind : record_kinds()) {
    // Each kind gets an array even when the user has no records of it. Where the catalogue already
    // has entries under that name, the user's own are added after them.
    if (!out.contains(kind.table)) out[kind.table] = json::array();
    for (const auto& record : ctx.store.records_of(kind.table, user.id)) {
      out[kind.table].push_back(record_json(kind, record));
    }
  }
  send_json(res, 200, out);
}

void create_record(Context& ctx, const httplib::Request& req, httplib::Response& res,
                   const User& user) {
  const RecordKind* kind = find_record_kind(req.matches[1].str());
  if (!kind) return send_errors(res, 404, {"Unknown collection"});
  auto body = json_object_body(req);
  if (!body) return send_errors(res, 400, {"The request body must be a JSON object"});
  json fields = writable_fields(*kind, *body);
  auto messages = validate_new_record(*kind, fields);
  std::string public_id;
  if (!kind->public_id_prefix.empty()) {
    // The public id is read from the raw body, not from the writable fields. The client may choose
    // it, and one is generated when it is absent.
    public_id = text_of(*body, "public_id");
    // The namespace is spelled out because the local variable hides the function of the same name.
    if (public_id.empty()) public_id = account_service::public_id(kind->public_id_prefix);
    if (public_id.size() > kMaxPublicIdLength) messages.emplace_back("Public id is too long");
  }
  if (!messages.empty()) return send_errors(res, 422, messages);
  // Set after validation, so the server's own time replaces a value the client may have sent.
  if (kind->table == "shortcuts") fields["updated_at"] = utc_timestamp();
  auto stored = ctx.store.insert_record(kind->table, user.id, public_id, fields);
  if (!stored) return send_errors(res, 422, {"Public id has already been taken"});
  send_json(res, 201, record_json(*kind, *stored));
}

// The stale demo app's credential stands for one its identity provider no
// longer renews: its refresh fails the way a broken service does.
void refresh_credential(Context& ctx, httplib::Response& res, StoredRecord record) {
  auto method = record.body.find("authentication_method_id");
  // Returns before anything is changed, so the stored credential keeps its old token and expiry.
  if (method != record.body.end() && *method == kMockStaleMethodId) {
    return send_errors(res, 500, {"The identity provider could not renew this credential"});
  }
  record.body["access_token"] = random_token();
  // The new expiry is 3600 seconds, one hour, from now.
  record.body["expires_at"] = utc_timestamp(kCredentialLifetimeSeconds);
  ctx.store.replace_body(record.id, record.body);
  // The lookup may be dereferenced, because the caller only comes here for a record of this same
  // kind.
  send_json(res, 200, record_json(*find_record_kind("authentication_credentials"), record));
}

void update_record(Context& ctx, const httplib::Request& req, httplib::Response& res,
                   const User& user) {
  const RecordKind* kind = find_record_kind(req.matches[1].str());
  if (!kind) return send_errors(res, 404, {"Unknown collection"});
  auto body = json_object_body(req);
  if (!body) return send_errors(res, 400, {"The request body must be a JSON object"});
  auto record = addressed_record(req, ctx, *kind, user.id);
  if (!record) return send_errors(res, 404, {"Record not found"});
  // Only the JSON value true asks for a refresh, not 1 or "true". Any other fields in such a body
  // are ignored.
  if (kind->table == "authentication_credentials" && body->contains("refresh") && body->at("refresh") == true) {
    return refresh_credential(ctx, res, *record);
  }
  json change = writable_fields(*kind, *body);
  auto messages = validate_change(*kind, change);
  if (!messages.empty()) return send_errors(res, 422, messages);
  // A shallow merge: keys missing from the change keep their values, and a nested object is
  // replaced as a whole.
  record->body.update(change);
  if (kind->table == "shortcuts") record->body["updated_at"] = utc_timestamp();
  ctx.store.replace_body(record->id, record->body);
  send_json(res, 200, record_json(*kind, *record));
}

void delete_record(Context& ctx, const httplib::Request& req, httplib::Response& res,
                   const User& user) {
  const RecordKind* kind = find_record_kind(req.matches[1].str());
  if (!kind) return send_errors(res, 404, {"Unknown collection"});
  // The lookup is made with the user's id, and the record is deleted by the id it returns, so a
  // public id in the request works here too.
  auto record = addressed_record(req, ctx, *kind, user.id);
  if (!record) return send_errors(res, 404, {"Record not found"});
  ctx.store.delete_record(record->id);
  res.status = 204;
}

}  // namespace

// Reads the header as the scheme, one space and the token: "Bearer abc" gives "abc". The scheme
// may be in any letter case. A header with nothing after the space is refused by the length check.
std::optional<User> authenticated_user(const httplib::Request& req, Context& ctx) {
  auto header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "bearer ";
  if (header.size() <= scheme.size()) return std::nullopt;
  for (size_t i = 0; i < scheme.size(); ++i) {
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold.
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return std::nullopt;
  }
  // Tokens are stored and looked up by digest, so the store is never given the token itself.
  auto user_id = ctx.store.user_for_token(token_digest(header.substr(scheme.size())));
  if (!user_id) return std::nullopt;
  return ctx.store.find_user(*user_id);
}

// Leaves out the password hash, since this object goes straight into the sign-up and sign-in
// responses.
json user_json(const User& user) {
  return {{"id", user.id},
          {"email", user.email},
          {"display_name", user.display_name},
          {"created_at", user.created_at}};
}

// The returned string is the one copy of the token. The store gets its digest, so a lost token
// cannot be read back.
std::string issue_token(Context& ctx, int64_t user_id) {
  std::string token = random_token();
  ctx.store.add_token(token_digest(token), user_id);
  return token;
}

std::optional<User> create_user_with_demo_records(Context& ctx, const std::string& email,
                                                  const std::string& password_hash,
                                                  const std::string& display_name) {
  auto user = ctx.store.create_user(email, password_hash, display_name);
  // A refused user ends the call before any demo record is written.
  if (!user) return std::nullopt;
  for (const auto& [table, fields] : new_user_records(user->id)) {
    // Every table named by new_user_records must be a known record kind, because the result is
    // dereferenced next.
    const RecordKind* kind = find_record_kind(table);
    std::string public_id =
        kind->public_id_prefix.empty() ? std::string() : account_service::public_id(kind->public_id_prefix);
    json body = fields;
    // The owner is passed to the store separately and record_json adds it back, so it is kept out
    // of the body.
    body.erase("user_id");
    ctx.store.insert_record(table, user->id, public_id, body);
  }
  return user;
}

void add_api_routes(httplib::Server& server, Context& ctx) {
  server.Post("/api/v1/auth/sign_up", [&ctx](const httplib::Request& req, httplib::Response& res) {
    sign_up(ctx, req, res);
  });
  server.Post("/api/v1/auth/sign_in", [&ctx](const httplib::Request& req, httplib::Response& res) {
    sign_in(ctx, req, res);
  });
  server.Get("/api/v1/users/bundle",
             signed_in(ctx, [&ctx](const auto& req, auto& res, const User& user) {
               bundle(ctx, req, res, user);
             }));
  // The name pattern has no slash or digit, so the sign-up and sign-in paths cannot match it. A
  // slash at the end is accepted.
  server.Post(R"(/api/v1/([a-z_]+)/?)",
              signed_in(ctx, [&ctx](const auto& req, auto& res, const User& user) {
                create_record(ctx, req, res, user);
              }));
  // The first group is the collection and the second the id, which handlers read as matches[1] and
  // matches[2]. The optional minus sign lets -1 through for records addressed by public id.
  server.Put(R"(/api/v1/([a-z_]+)/(-?[0-9]{1,18}))",
             signed_in(ctx, [&ctx](const auto& req, auto& res, const User& user) {
               update_record(ctx, req, res, user);
             }));
  server.Delete(R"(/api/v1/([a-z_]+)/(-?[0-9]{1,18}))",
                signed_in(ctx, [&ctx](const auto& req, auto& res, const User& user) {
                  delete_record(ctx, req, res, user);
                }));
}

}  // namespace account_service
