// Every service answers malformed, hostile or oversized arguments with an
// error (or a plain refusal) and stays usable.
#include "platform/data/http_bridge/http_bridge.h"
#include "platform/data/shell_bridge/shell_bridge.h"
#include "platform/data/sql_bridge/sql_bridge.h"
#include "platform/data/updater/updater.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using nlohmann::json;

json deep(int depth) {
  json v = 1;
  for (int i = 0; i < depth; ++i) v = json::array({v});
  return v;
}

// Each case must throw a std::exception (never crash, never succeed silently
// where it cannot).
template <class F>
void expect_error(F&& f, const std::string& what) {
  EXPECT_THROW(f(), std::exception) << what;
}

TEST(HostileArguments, EveryServiceRefusesCleanly) {
  test_support::TempDir dir;
  sqlite3* raw = nullptr;
  sqlite3_open((dir / "db.sqlite").c_str(), &raw);
  sqlite3_exec(raw, "CREATE TABLE t (v)", nullptr, nullptr, nullptr);
  sqlite3_close(raw);

  const json shapes[] = {nullptr, 5, "text", json::array({1, 2}), deep(2000),
                         json{{"db", 1}, {"query", json::object()}, {"values", "x"}},
                         json{{"url", std::string(1 << 20, 'a')}, {"rid", -1}, {"program", deep(50)}},
                         json{{"rid", 1.5}, {"args", json{{"a", 1}}}, {"shortcut", nullptr}}};

  platform::SqlBridge sql{{dir / "db.sqlite"}};
  platform::HttpBridge http;
  platform::ShellBridge shell;
  const platform::UrlScope https({"https://**"});
  for (const auto& args : shapes) {
    for (const char* c : {"load", "select", "execute", "drop"})
      expect_error([&] { sql.handle(c, args); }, std::string("sql ") + c + " " + args.dump().substr(0, 40));
    for (const char* c : {"fetch", "fetch_send", "fetch_read_body", "fetch_nope"})
      expect_error([&] { http.handle(c, args, https); },
                   std::string("http ") + c);
    for (const char* c : {"open", "execute", "spawn", "kill"})
      expect_error([&] { shell.handle(c, args, platform::ShellScope()); },
                   std::string("shell ") + c);
  }
  // Oversized or odd, but well-formed: handled, not crashed.
  auto db = sql.load("sqlite:" + (dir / "db.sqlite"));
  sql.execute(db, "INSERT INTO t (v) VALUES (?)", json::array({deep(500)}));
  sql.execute(db, "INSERT INTO t (v) VALUES (?)", json::array({std::string(8 << 20, 'x')}));
  EXPECT_EQ(sql.select(db, "SELECT length(v) AS n FROM t WHERE rowid = 2", json::array())[0]["n"], 8 << 20);
  auto rid = http.handle("fetch", {{"url", "https://example.com/" + std::string(100000, 'p')},
                                   {"connectTimeout", 1e300}, {"maxRedirections", -5}},
                         https).value;
  http.handle("fetch_cancel", {{"rid", rid}}, platform::UrlScope());
  // A grant's entries of one service's kind reach another service.
  const platform::bridge::Scope urls{{std::make_shared<const platform::UrlPattern>("https://**")}, {}};
  const platform::bridge::Scope programs{
      {}, {std::make_shared<const platform::ShellScopeEntry>("spawn-x", "x")}};
  expect_error([&] { platform::ShellScope::of(urls); }, "URL patterns as a program scope");
  expect_error([&] { platform::UrlScope::of(programs); }, "program entries as a URL scope");
  platform::UpdaterConfig config;
  config.current_version = "not a version";
  config.endpoints = {"http://127.0.0.1:1/"};
  platform::Updater updater(config);
  expect_error([&] { updater.handle("check", deep(100)); }, "updater with a bad running version");
  expect_error([&] { updater.handle("explode", nullptr); }, "updater unknown command");
}

}  // namespace
