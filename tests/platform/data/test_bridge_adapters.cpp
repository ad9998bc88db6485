// The services behind the page bridge's router: calls answered through a
// responder, scopes taken from the grant, streamed output as bus events.
#include "platform/data/http_bridge/http_bridge_service.h"
#include "platform/data/shell_bridge/shell_bridge_service.h"
#include "platform/data/sql_bridge/sql_bridge_service.h"
#include "platform/data/updater/updater_service.h"
#include "tests/support/reply_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using nlohmann::json;
using platform::bridge::Call;
using platform::bridge::CallArgs;
using platform::bridge::Reply;
using platform::bridge::Responder;
using platform::bridge::Scope;

// Runs the work on a thread of its own, as a worker would.
const platform::WorkRunner kRun = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };

// Waits for things that arrive from other threads.
template <class T>
class Inbox {
 public:
  void put(T v) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(v));
    cv_.notify_all();
  }
  std::vector<T> wait_until(const std::function<bool(const std::vector<T>&)>& done) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return done(items_); });
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<T> items_;
};

Reply call_service(const platform::ServiceHandler& service, const std::string& command, json args,
                   const Scope& scope = {}) {
  test_support::ReplyCapture capture;
  service(Call{"svc", command, CallArgs::json(std::move(args)), {7, "main", true}}, scope, capture.responder());
  if (!capture.wait()) return Reply::reject("no answer from the service");
  return capture.reply();
}

TEST(BridgeAdapters, SqlAndHttpAnswerThroughTheResponder) {
  auto sql = platform::sql_bridge_service(
      std::make_shared<platform::SqlBridge>(std::vector<std::filesystem::path>{"/nonexistent/dir/x.sqlite"}), kRun);
  Reply missing = call_service(sql, "load", {{"db", "sqlite:/nonexistent/dir/x.sqlite"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "unable to open database file");

  auto http = platform::http_bridge_service(std::make_shared<platform::HttpBridge>(), kRun);
  Scope scope{{std::make_shared<const platform::UrlPattern>("http://localhost:3000/*"),
               std::make_shared<const platform::UrlPattern>("https://**")},
              {}};
  Reply refused = call_service(http, "fetch", {{"url", "http://example.com/"}}, scope);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "url not allowed on the configured scope: http://example.com/");
  Reply started = call_service(http, "fetch", {{"url", "http://localhost:3000/x"}}, scope);
  EXPECT_TRUE(started.ok);
  EXPECT_TRUE(started.value.is_number());
}

TEST(BridgeAdapters, SpawnedOutputArrivesAsEventsInTheCallersWindow) {
  Inbox<json> delivered;
  platform::bridge::EventBus bus(
      [&](std::uint64_t, const std::string& message) { delivered.put(json::parse(message)); });
  bus.listen(7, "main", "shell-spawn-1", std::nullopt);
  bus.listen(8, "palette", "shell-spawn-1", std::nullopt);  // another window hears nothing
  auto shell = platform::shell_bridge_service(std::make_shared<platform::ShellBridge>(), bus, kRun);
  Scope scope{{std::make_shared<const platform::ShellScopeEntry>("spawn-seq", "seq",
                                                                 platform::ShellScopeEntry::Arguments::kAny)},
              {}};
  Reply pid = call_service(shell, "spawn",
                           {{"program", "spawn-seq"}, {"args", {"3"}}, {"event", "shell-spawn-1"}}, scope);
  ASSERT_TRUE(pid.ok) << pid.value;
  auto events = delivered.wait_until([](const auto& d) {
    return !d.empty() && d.back()["payload"]["event"] == "Terminated";
  });
  // seq writes its three lines at once: one event carries them.
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) EXPECT_EQ(e["event"], "shell-spawn-1");
  EXPECT_EQ(events[0]["payload"], (json{{"event", "Stdout"}, {"payload", {"1", "2", "3"}}}));

  Reply bad = call_service(shell, "spawn", {{"program", "spawn-seq"}, {"event", "no spaces allowed"}}, scope);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "\"event\" must be a valid event name");
  Reply direct = call_service(shell, "spawn", {{"program", "seq"}}, scope);
  EXPECT_EQ(direct.value, "program not allowed on the configured scope: seq");
}

TEST(BridgeAdapters, UpdaterErrorsBecomeRejections) {
  platform::UpdaterConfig config;
  config.current_version = "0.1.0";
  platform::bridge::EventBus bus([](std::uint64_t, const std::string&) {});
  auto updater = platform::updater_service(std::make_shared<platform::Updater>(config), bus, kRun);
  Reply check = call_service(updater, "check", json::object());
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.value, "could not check for updates: no update endpoint is configured");
  Reply install = call_service(updater, "download_and_install", json::object());
  EXPECT_EQ(install.value, "updates cannot be installed: the update verification key setting is empty");
}

}  // namespace
