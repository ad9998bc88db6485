/*
 * Turns hand-written tables of demo apps into the catalogue JSON, and builds the records a new
 * user starts with. demo_apps holds the tables; demo_catalogue walks them and writes each action
 * and parameter twice, once nested in its parent and once in a flat list that points back by id.
 * new_user_records does not read the tables, yet depends on them: its credentials name
 * authentication methods by number, and its aliases spell out a directive, an action vector and a
 * parameter key. No state is kept between calls, but the new-user records differ each time, as
 * they hold random tokens and clock times.
 */
#include "tools/account-service/demo_catalogue.h"

#include "tools/account-service/secrets.h"

#include <chrono>
#include <ctime>

namespace account_service {

using nlohmann::json;

// Adds the shift to the clock's whole seconds before splitting the time into fields, so minutes,
// days and years carry over by themselves. A negative shift gives a past time: -60 at 08:05:45
// yields 08:04:45.
std::string utc_timestamp(int64_t seconds_from_now) {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) +
                  static_cast<std::time_t>(seconds_from_now);
  std::tm tm{};
  // Fills the local tm instead of the static one that gmtime shares, so concurrent calls do not
  // overwrite each other.
  gmtime_r(&t, &tm);
  // A four-digit year needs 20 characters and the terminating null, which fits in 32.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

namespace {

// One parameter of an action. The tables fill it by position, so a field added or moved here
// shifts the meaning of the rows in demo_apps and of status_parameter.
struct ParameterSpec {
  int64_t id;
  std::string key;
  std::string kind;      // "query" or "payload"
  std::string datatype;  // "string" or "text"
  std::string label;
  bool required;
  std::string default_argument;  // "" for none
  bool autofill;
  std::string description;
};

// Writes the key also as the flag and the label also as the title. An empty default goes out as
// null rather than as an empty string. action_id is what ties the entry to its action once it
// stands in the flat list.
json parameter(const ParameterSpec& p, int64_t action_id, bool is_primary) {
  return {{"id", p.id},
          {"key", p.key},
          {"flag", p.key},
          {"kind", p.kind},
          {"datatype", p.datatype},
          {"label", p.label},
          {"title", p.label},
          {"description", p.description},
          {"default_argument", p.default_argument.empty() ? json() : json(p.default_argument)},
          {"required", p.required},
          {"autofill", p.autofill},
          {"is_primary", is_primary},
          {"dynamic", false},
          {"action_id", action_id}};
}

// One action of an app, also filled by position. The order of its parameters matters, because the
// first one is marked primary.
struct ActionSpec {
  int64_t id;
  std::string vector;
  std::string kind;  // "get", "post", "put"
  std::string format;
  std::string description;
  // Appended to the origin with no separator, so it has to begin with a slash. A placeholder such
  // as {{topic}} is copied into base_url unfilled.
  std::string path;  // below the origin
  std::vector<ParameterSpec> parameters;
};

struct AppSpec {
  int64_t id;
  std::string directive;
  std::string title;
  std::string description;
  json method;  // without id and app_id
  std::vector<ActionSpec> actions;
};

// The optional form of the status parameter, for actions that differ only in id and default, such
// as 206 with "201". Action 101 writes its own row because there the status is required.
ParameterSpec status_parameter(int64_t id, std::string default_status) {
  return {id, "status", "query", "string", "Status code", false, std::move(default_status), true,
          "The HTTP status the demo service answers with"};
}

// Ids are assigned by hand and have to stay unique within their kind, since the flat lists refer
// to them. An app's id also becomes its method's id, so it must equal the matching
// kMock...MethodId constant. The order of the rows is the order of the output: app 4 comes last,
// after 6.
std::vector<AppSpec> demo_apps(const std::string& mock_token) {
  return {
      {1, "vormix_mock", "Vormix Mock",
       "Demo app of the local account service: its actions answer with the status and format you choose.",
       {{"kind", "token"}, {"token_name", "Bearer"}, {"token", mock_token}},
       {
           {101, "get", "get", "json", "Answer with a chosen status", "/mock/status",
            {{201, "status", "query", "string", "Status code", true, "200", true,
              "The HTTP status the demo service answers with"},
             {202, "message", "query", "string", "Message", false, "", false,
              "Any text; it comes back in the answer"}}},
           // The query written into the address never reaches the request:
           // the query string holds only the "query" parameters.
           {102, "post", "post", "json", "Post a note", "/mock/notes/{{topic}}?draft=true",
            {{203, "topic", "payload", "string", "Topic", true, "inbox", true,
              "Fills the address and goes into the body"},
             {204, "title", "payload", "string", "Title", true, "", false, "Title of the note"},
             {205, "body", "payload", "text", "Body", false, "", false, "Text of the note"},
             status_parameter(206, "201")}},
           {103, "put", "put", "json", "Replace a note", "/mock/notes/{{topic}}",
            {{207, "topic", "payload", "string", "Topic", true, "inbox", true,
              "Fills the address and goes into the body"},
             {208, "body", "payload", "text", "Body", false, "", false, "New text of the note"}}},
           {104, "stats", "get", "statistics", "Show demo statistics", "/mock/statistics",
            {status_parameter(209, "200")}},
           {105, "search", "get", "suggestions", "Search the demo catalogue", "/mock/search",
            {{210, "q", "query", "string", "Search text", true, "", false,
              "Words to look for in the demo catalogue"}}},
           {106, "auto", "get", "auto", "Answer in the format the service picks", "/mock/auto",
            {{211, "format", "query", "string", "Format: json, statistics, suggestions or text", false,
              "statistics", true, "Sent back in the vormix-format header"},
             status_parameter(212, "200"),
             {213, "empty", "query", "string", "Empty body (true or false)", false, "", false,
              "With true the answer keeps its header and carries no body"}}},
           {107, "ping", "get", "json", "Ping the demo service", "/mock/ping", {}},
           {108, "large", "get", "json", "Answer with a JSON body of a chosen size", "/mock/large",
            {{214, "bytes", "query", "string", "Size in bytes", true, "1024", true,
              "From 14 bytes to 80 MiB; past 64 MiB the program refuses the answer"}}},
       }},
      {2, "vormix_mock_scoped", "Vormix Mock (scoped token)",
       "Demo app that authenticates with the user's scoped token.",
       {{"kind", "scoped_token"}, {"token_name", "Token"}},
       {{111, "whoami", "get", "json", "Who am I (scoped token)", "/mock/scoped/whoami", {}}}},
      {3, "vormix_mock_oauth", "Vormix Mock (OAuth)",
       "Demo app that authenticates with an OAuth access token, refreshed when it expires.",
       {{"kind", "oauth"},
        {"token_name", "Bearer"},
        {"response_type", "code"},
        {"client_id", "vormix-mock"},
        {"scope", "read"},
        {"state", ""}},
       {{121, "whoami", "get", "json", "Who am I (OAuth)", "/mock/oauth/whoami", {}}}},
      {5, "vormix_mock_lasting", "Vormix Mock (lasting OAuth)",
       "Demo app whose OAuth access token never expires.",
       {{"kind", "oauth"}, {"token_name", "Bearer"}, {"client_id", "vormix-mock"}, {"scope", "read"}},
       {{141, "whoami", "get", "json", "Who am I (lasting OAuth)", "/mock/oauth/whoami", {}}}},
      {6, "vormix_mock_stale", "Vormix Mock (stale OAuth)",
       "Demo app whose OAuth access token has expired and cannot be refreshed.",
       {{"kind", "oauth"}, {"token_name", "Bearer"}, {"client_id", "vormix-mock"}, {"scope", "read"}},
       {{151, "whoami", "get", "json", "Who am I (stale OAuth)", "/mock/oauth/whoami", {}}}},
      {4, "vormix_mock_open", "Vormix Mock (open)", "Demo app that needs no credentials.",
       {{"kind", "unrestricted"}},
       {{131, "time", "get", "json", "Current time of the demo service", "/mock/open/time", {}}}},
  };
}

// Both parsers share these expressions, so the actions they are bound to have to answer with the
// same layout of suggestions.
json response_parser(int64_t id, int64_t action_id) {
  return {{"id", id},
          {"action_id", action_id},
          // "results" is a list of groups, each with a list of items: the
          // path spreads both lists.
          {"collection_expression", "results.items"},
          {"title_expression", "title"},
          {"subtitle_expression", "details.summary"},
          {"metadata_url_expression", "links.html"}};
}

}  // namespace

// Works app by app, finishing the parameters before their action and the actions before their app,
// because push_back stores a copy and later changes would not reach it. For action 102 this gives
// position 1, four parameters with 203 as the primary one, and a base_url of the origin followed
// by its path.
json demo_catalogue(const std::string& origin, const std::string& mock_token) {
  json out = {{"apps", json::array()},
              {"actions", json::array()},
              {"parameters", json::array()},
              {"authentication_methods", json::array()},
              {"action_response_parsers", json::array()}};
  for (const auto& app : demo_apps(mock_token)) {
    // A copy, since the row is const and the ids still have to be added.
    json method = app.method;
    method["id"] = app.id;  // one method per app, same number
    method["app_id"] = app.id;
    method["custom_oauth_headers"] = json::object();
    // The redirect address depends on the origin, which the tables do not know, so it is filled in
    // here and for OAuth methods only.
    if (method.value("kind", "") == "oauth") {
      method["redirect_uri"] = origin + "/oauth/mock/callback";
    }
    json actions = json::array();
    // Starts again at 0 for each app, so positions order actions only within their app.
    int64_t position = 0;
    for (const auto& a : app.actions) {
      json params = json::array();
      // Makes exactly one parameter primary when there are some; action 107 has none and ends up
      // with an empty array.
      bool first = true;
      for (const auto& p : a.parameters) {
        params.push_back(parameter(p, a.id, first));
        first = false;
      }
      json action = {{"id", a.id},
                     {"vector", a.vector},
                     {"kind", a.kind},
                     {"position", position++},
                     {"description", a.description},
                     {"is_primary", a.id == app.actions.front().id},
                     {"takes_parameters", !a.parameters.empty()},
                     {"takes_multiple_parameters", a.parameters.size() > 1},
                     {"base_url", origin + a.path},
                     {"format", a.format},
                     {"app_id", app.id}};
      for (const auto& p : params) out["parameters"].push_back(p);
      // Has to come before the two pushes below, or the nested and the flat copy of the action
      // would both lack their parameters.
      action["parameters"] = params;
      actions.push_back(action);
      out["actions"].push_back(action);
    }
    std::string icon = origin + "/mock/icon.svg";
    out["apps"].push_back({{"id", app.id},
                           {"title", app.title},
                           {"directive", app.directive},
                           {"description", app.description},
                           {"image_url", icon},
                           {"direct_image_url", icon},
                           {"actions", actions},
                           {"authentication_method", method}});
    out["authentication_methods"].push_back(method);
  }
  // 105 and 106 are the ids of the "search" and "auto" actions in demo_apps and have to change
  // with them. "auto" gets a parser because suggestions are one of the formats it can be asked
  // for.
  out["action_response_parsers"].push_back(response_parser(301, 105));
  out["action_response_parsers"].push_back(response_parser(302, 106));
  return out;
}

namespace {

// Draws two new random tokens on each call, so no two credentials share one by design. expires_at
// is JSON so that it can hold either a timestamp or null, the latter for a token that never
// expires. The unused scoped_token is written as null, giving the same fields as the scoped
// credential below.
std::pair<std::string, json> oauth_credential(int64_t user_id, int64_t method_id, json expires_at) {
  return {"authentication_credentials",
          {{"user_id", user_id},
           {"authentication_method_id", method_id},
           {"access_token", random_token()},
           {"refresh_token", random_token()},
           {"expires_at", std::move(expires_at)},
           {"scoped_token", nullptr}}};
}

}  // namespace

// Creates credentials for methods 2, 3, 5 and 6 only: the token of method 1 is already in the
// catalogue, and method 4 is unrestricted. The two lambdas hold user_id by reference, which is
// fine as they are used only before the return.
std::vector<std::pair<std::string, json>> new_user_records(int64_t user_id) {
  auto alias = [&](const char* handle, const char* command) {
    return std::pair<std::string, json>{
        "aliases", {{"handle", handle}, {"command", command}, {"user_id", user_id}}};
  };
  auto shortcut = [&](const char* title, const char* kind, const char* keys, const char* target) {
    return std::pair<std::string, json>{"shortcuts",
                                        {{"title", title},
                                         {"kind", kind},
                                         {"keys", keys},
                                         {"target", target},
                                         {"platform", "linux"},
                                         {"updated_at", utc_timestamp()},
                                         {"user_id", user_id}}};
  };
  // The alias commands consist of directive, vector and flag, as in "vormix_mock get --status
  // 418", so renaming any of these in demo_apps breaks them. For a sign-up at 08:05:45 the three
  // OAuth credentials expire at 08:05:50, never, and at 08:04:45.
  return {
      alias("ok", "vormix_mock get --status 200"),
      alias("teapot", "vormix_mock get --status 418"),
      alias("stats", "vormix_mock stats"),
      shortcut("Toggle the palette", "open_palette", "CommandOrControl+Shift+Space", ""),
      shortcut("Window to the left half", "toggle_window_tile", "CommandOrControl+Alt+Left",
               "left_half"),
      shortcut("Window to the right half", "toggle_window_tile", "CommandOrControl+Alt+Right",
               "right_half"),
      {"authentication_credentials",
       {{"user_id", user_id},
        {"authentication_method_id", kMockScopedMethodId},
        {"access_token", nullptr},
        {"refresh_token", nullptr},
        {"expires_at", nullptr},
        {"scoped_token", random_token()}}},
      oauth_credential(user_id, kMockOauthMethodId, json(utc_timestamp(kMockOauthLifetimeSeconds))),
      oauth_credential(user_id, kMockLastingMethodId, json()),
      oauth_credential(user_id, kMockStaleMethodId, json(utc_timestamp(-60))),
  };
}

}  // namespace account_service
