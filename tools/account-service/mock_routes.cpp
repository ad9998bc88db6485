// The endpoints that the demo apps' actions call. Each answers with the
// status its "status" query parameter names (or its own default), and echoes
// what it received so that a user sees what the palette sent.
#include "tools/account-service/demo_catalogue.h"
#include "tools/account-service/http_util.h"
#include "tools/account-service/routes.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cctype>

namespace account_service {

using nlohmann::json;

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The status that "status" names, `fallback` when absent; nullopt when it
// is not a status code.
std::optional<int> chosen_status(const httplib::Request& req, int fallback) {
  if (!has_query_param(req, "status")) return fallback;
  const auto text = query_param(req, "status");
  if (text.empty()) return fallback;
  if (text.size() != 3 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int status = std::stoi(text);
  if (status < 100 || status > 599) return std::nullopt;
  return status;
}

// Sends `body` with `status`; a 204 or 304 carries no body.
void send_with_status(httplib::Response& res, int status, const json& body) {
  if (status == 204 || status == 304) {
    res.status = status;
    return;
  }
  send_json(res, status, body);
}

json query_object(const httplib::Request& req) {
  json out = json::object();
  for (const auto& [key, value] : form_params(req)) out[key] = value;
  return out;
}

json echo(const httplib::Request& req, Context& ctx, int status) {
  auto authorization = req.get_header_value("Authorization");
  json body = req.body.empty() ? json() : parse_json(req.body);
  if (body.is_discarded()) body = req.body;
  return {{"ok", status < 400},
          {"status", status},
          {"method", req.method},
          {"path", req.path},
          {"query", query_object(req)},
          {"body", body},
          {"message", has_query_param(req, "message") ? json(query_param(req, "message")) : json()},
          {"authorization", authorization.empty() ? json() : json(authorization)},
          {"authenticated", authorization == "Bearer " + ctx.mock_token}};
}

json statistics() {
  return json::array({
      {{"label", "Requests today"}, {"value", "1,204"}, {"icon", "up"}, {"helper_text", "+12% since yesterday"}},
      {{"label", "Failed requests"}, {"value", "3"}, {"icon", "down"}, {"helper_text", "-2 since yesterday"}},
      {{"label", "Connected apps"}, {"value", "4"}, {"icon", "equal"}, {"helper_text", "no change"}},
      {{"label", "Uptime"}, {"value", "99.98%"}},
  });
}

struct CatalogueItem {
  const char* slug;
  const char* title;
  const char* summary;
};

constexpr CatalogueItem kItems[] = {
    {"weather", "Weather report", "Sunny spells with a light breeze"},
    {"calendar", "Calendar digest", "Three meetings and one reminder today"},
    {"inbox", "Inbox summary", "Five unread notes in the inbox topic"},
    {"deploy", "Deploy status", "The last deploy finished without errors"},
    {"coffee", "Coffee order", "One flat white, ready in five minutes"},
};

// {"results": [{"group", "items": [{title, details: {summary}, links: {html}}]}], "count"}:
// the items whose title or summary holds `query` (any letter case), in
// groups of two, so that a response parser's path spreads two lists.
json search_results(const std::string& origin, const std::string& query) {
  json groups = json::array();
  size_t count = 0;
  const std::string needle = lower(query);
  for (const auto& item : kItems) {
    if (lower(item.title).find(needle) == std::string::npos &&
        lower(item.summary).find(needle) == std::string::npos)
      continue;
    if (count++ % 2 == 0) {
      groups.push_back({{"group", "Group " + std::to_string(groups.size() + 1)}, {"items", json::array()}});
    }
    groups.back()["items"].push_back({{"title", item.title},
                                      {"details", {{"summary", item.summary}}},
                                      {"links", {{"html", origin + "/mock/items/" + item.slug}}}});
  }
  return {{"results", groups}, {"count", count}};
}

// The search answer's shape with links of several schemes: the web, a file
// share, a local file, a script and some application's own scheme.
json link_results() {
  static const std::pair<const char*, const char*> kLinks[] = {
      {"Web page", "https://example.test/ok"},
      {"File share", "smb://files.example.test/share"},
      {"Download", "file:///tmp/vormix-e2e/x.jar"},
      {"Script", "javascript:alert(1)"},
      {"Chat", "vormixtest://open?team=1"},
  };
  json items = json::array();
  for (const auto& [title, link] : kLinks)
    items.push_back({{"title", title}, {"details", {{"summary", link}}}, {"links", {{"html", link}}}});
  return {{"results", json::array({{{"group", "Links"}, {"items", items}}})}, {"count", items.size()}};
}

// The credential of one of `method_ids` whose `field` equals `token`, if any.
template <typename MethodIds>
std::optional<json> credential_with(Context& ctx, const MethodIds& method_ids, const char* field,
                                    const std::string& token) {
  if (token.empty()) return std::nullopt;
  for (const auto& record : ctx.store.all_records_of("authentication_credentials")) {
    // A page may have stored any value there; only the number counts.
    auto method = record.body.find("authentication_method_id");
    if (method == record.body.end() || !method->is_number_integer()) continue;
    if (std::find(std::begin(method_ids), std::end(method_ids), method->get<int64_t>()) == std::end(method_ids)) continue;
    if (text_of(record.body, field) == token) {
      json out = record.body;
      out["user_id"] = record.user_id;
      return out;
    }
  }
  return std::nullopt;
}

json whoami(Context& ctx, const json& credential, const char* method) {
  auto user = ctx.store.find_user(credential.value("user_id", int64_t{0}));
  return {{"authenticated_with", method},
          {"user", user ? json{{"id", user->id}, {"email", user->email}} : json()}};
}

std::string header_token(const httplib::Request& req, const std::string& scheme) {
  auto header = req.get_header_value("Authorization");
  const std::string prefix = scheme + " ";
  return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
}

constexpr const char* kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)"
    R"(<rect width="64" height="64" rx="14" fill="#111827"/>)"
    R"(<path d="M18 20h8l6 16 6-16h8L36 46h-8z" fill="#fff"/></svg>)";

void item_page(const std::string& slug, httplib::Response& res) {
  for (const auto& item : kItems) {
    if (slug != item.slug) continue;
    res.set_content(std::string("<!doctype html><meta charset=\"utf-8\"><title>") + item.title +
                        "</title><h1>" + item.title + "</h1><p>" + item.summary + "</p>",
                    "text/html; charset=utf-8");
    return;
  }
  res.status = 404;
  res.set_content("Not found", "text/plain");
}

// Bounds of the large answer: past the HTTP bridge's 64 MiB limit, yet not
// so large that a mistyped size ties the server up.
constexpr size_t kMinLargeBytes = 14;  // {"padding":""}
constexpr size_t kMaxLargeBytes = 80u << 20;

// A JSON object of exactly `bytes` bytes: {"padding":"xxx..."}.
std::string large_answer(size_t bytes) {
  std::string out = R"({"padding":")";
  out.append(bytes - kMinLargeBytes, 'x');
  out += R"("})";
  return out;
}

}  // namespace

void add_mock_routes(httplib::Server& server, Context& ctx) {
  server.Get("/mock/icon.svg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kIcon, "image/svg+xml");
  });
  server.Get(R"(/mock/items/([a-z]{1,32}))", [](const httplib::Request& req, httplib::Response& res) {
    item_page(req.matches[1].str(), res);
  });

  auto with_status = [&ctx](int fallback, auto answer) {
    return [&ctx, fallback, answer](const httplib::Request& req, httplib::Response& res) {
      auto status = chosen_status(req, fallback);
      if (!status) return send_json(res, 400, {{"error", "status must be a code from 100 to 599"}});
      answer(req, res, *status);
    };
  };
  auto echo_handler = [&ctx, with_status](int fallback) {
    return with_status(fallback, [&ctx](const httplib::Request& req, httplib::Response& res, int status) {
      send_with_status(res, status, echo(req, ctx, status));
    });
  };
  server.Get("/mock/status", echo_handler(200));
  server.Post("/mock/status", echo_handler(200));
  server.Put("/mock/status", echo_handler(200));
  server.Post(R"(/mock/notes/([^/]{1,128}))", echo_handler(201));
  server.Put(R"(/mock/notes/([^/]{1,128}))", echo_handler(200));
  server.Get("/mock/large", [](const httplib::Request& req, httplib::Response& res) {
    const auto text = query_param(req, "bytes");
    size_t bytes = 0;
    bool digits = !text.empty() && text.size() <= 9 &&
                  std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    if (digits) bytes = std::stoul(text);
    if (!digits || bytes < kMinLargeBytes || bytes > kMaxLargeBytes) {
      return send_json(res, 400, {{"error", "bytes must be a number from 14 to 83886080"}});
    }
    res.set_content(large_answer(bytes), "application/json");
  });
  server.Get("/mock/ping", [](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, {{"pong", true}, {"time", utc_timestamp()}});
  });
  server.Get("/mock/statistics", with_status(200, [](const auto&, auto& res, int status) {
               send_with_status(res, status, statistics());
             }));
  server.Get("/mock/links", [](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, link_results());
  });
  server.Get("/mock/search", with_status(200, [&ctx](const auto& req, auto& res, int status) {
               send_with_status(res, status, search_results(ctx.config.origin, query_param(req, "q")));
             }));
  // The answer's format comes from the "format" parameter, handed back in the
  // "vormix-format" header ("none" sends no header; "text" a body that is not
  // JSON). With "empty" true the answer keeps status and header, without a body.
  server.Get("/mock/auto", with_status(200, [&ctx](const auto& req, auto& res, int status) {
               std::string format = has_query_param(req, "format") ? query_param(req, "format") : "json";
               if (format != "none" && !format.empty()) res.set_header("vormix-format", format);
               if (query_param(req, "empty") == "true") {
                 res.status = status;
               } else if (format == "text") {
                 res.status = status;
                 res.set_content("A plain text answer, not JSON.", "text/plain; charset=utf-8");
               } else if (format == "statistics") {
                 send_with_status(res, status, statistics());
               } else if (format == "suggestions") {
                 send_with_status(res, status, search_results(ctx.config.origin, ""));
               } else {
                 send_with_status(res, status, echo(req, ctx, status));
               }
             }));
  server.Get("/mock/scoped/whoami", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto credential = credential_with(ctx, std::array{kMockScopedMethodId}, "scoped_token", header_token(req, "Token"));
    if (!credential) return send_json(res, 401, {{"error", "unknown scoped token"}});
    send_json(res, 200, whoami(ctx, *credential, "scoped_token"));
  });
  server.Get("/mock/oauth/whoami", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto credential = credential_with(ctx, kMockOauthMethodIds, "access_token", header_token(req, "Bearer"));
    if (!credential) return send_json(res, 401, {{"error", "unknown access token"}});
    // Both sides are "YYYY-MM-DDTHH:MM:SSZ", so text order is time order; a
    // credential without an expiry never expires.
    auto expires_at = text_of(*credential, "expires_at");
    if (!expires_at.empty() && expires_at <= utc_timestamp()) {
      return send_json(res, 401, {{"error", "the access token has expired"}});
    }
    send_json(res, 200, whoami(ctx, *credential, "oauth"));
  });
  server.Get("/mock/open/time", [](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, {{"time", utc_timestamp()}});
  });
}

}  // namespace account_service
