// The WebKit transport with real web views under X: pages of the app's own
// origin call the host and each other through the relay; a page of another
// origin, and a frame of another origin inside an app page, reach nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge/webkit_bridge.h"

using nlohmann::json;
using namespace platform::bridge;

namespace {

const std::filesystem::path kPages = REGISTRY_TEST_PAGES;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main queue on the GTK main context.
class IdleQueue : public platform::MainQueue {
 public:
  void async(Work work) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, &IdleQueue::run, new Work(std::move(work)), nullptr);
  }
  void async_after(double seconds, Work work) override {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(seconds * 1000), &IdleQueue::run,
                       new Work(std::move(work)), nullptr);
  }

 private:
  static gboolean run(gpointer data) {
    std::unique_ptr<Work> work(static_cast<Work*>(data));
    (*work)();
    return G_SOURCE_REMOVE;
  }
};

struct Report {
  std::string what;
  json value;
  std::string label;
  std::uint64_t view;
};

void serve_app_scheme(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  std::string body = read_file(kPages / std::filesystem::path(path).filename());
  const char* type = path.ends_with(".js") ? "text/javascript" : "text/html";
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), body.size()),
                                                             static_cast<gssize>(body.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), type);
  g_object_unref(stream);
}

Grant grant(const char* service, const char* command) {
  return Grant{service, command, {"main", "oauth-window", "palette"}, OriginClass::kLocalContent, {}};
}

class WebKitBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X display";
    server_.Get(R"(/(remote|frame)\.html)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(read_file(kPages / req.path.substr(1)), "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    server_thread_ = std::thread([this] { server_.listen_after_bind(); });

    context_ = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context_, "app", &serve_app_scheme, nullptr, nullptr);

    router_.register_service("window", [this](const Call& call, const Scope&, const Responder& respond) {
      served_.push_back(call);
      respond.resolve("shown");
    });
    router_.register_command("report", [this](const Call& call, const Responder& respond) {
      calls_.push_back(call);
      reports_.push_back({call.args.value().value("what", ""), call.args.value().value("value", json()),
                          call.origin.window_label, call.origin.web_view});
      respond.resolve(nullptr);
    });
    router_.register_command("echo", [this](const Call& call, const Responder& respond) {
      calls_.push_back(call);
      respond.resolve({{"args", call.args.value()}, {"label", call.origin.window_label},
                       {"local", call.origin.local_content}});
    });
    WebKitBridgeOptions options;
    options.local_origin = "app://localhost";
    bridge_ = std::make_unique<WebKitBridge>(options, router_, events_, queue_);
  }

  void TearDown() override {
    for (GtkWidget* window : windows_) gtk_widget_destroy(window);
    bridge_.reset();
    if (context_) g_object_unref(context_);
    server_.stop();
    if (server_thread_.joinable()) server_thread_.join();
  }

  WebKitWebView* open(const std::string& label, const std::string& uri) {
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                              webkit_user_content_manager_new(), nullptr));
    EXPECT_TRUE(bridge_->attach(view, label));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    windows_.push_back(window);
    webkit_web_view_load_uri(view, uri.c_str());
    return view;
  }

  std::string remote_origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Runs the main loop until `done` or 30 s, whichever comes first.
  bool pump_until(const std::function<bool()>& done, int limit_ms = 30000) {
    auto start = std::chrono::steady_clock::now();
    guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = false;
    while (!(ok = done())) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limit_ms)) break;
      g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return ok;
  }
  void pump_for(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pump_until([&] { return std::chrono::steady_clock::now() >= until; }, ms + 1000);
  }

  const Report* report(const std::string& what, std::uint64_t view = 0) const {
    for (const Report& r : reports_) {
      if (r.what == what && (view == 0 || r.view == view)) return &r;
    }
    return nullptr;
  }
  std::string describe_reports() const {
    std::string out;
    for (const Report& r : reports_) out += r.label + ":" + r.what + "=" + r.value.dump().substr(0, 100) + " ";
    return out;
  }
  std::size_t count(const std::string& what) const {
    std::size_t n = 0;
    for (const Report& r : reports_) n += r.what == what;
    return n;
  }

  httplib::Server server_;
  std::thread server_thread_;
  int port_ = 0;
  WebKitWebContext* context_ = nullptr;
  IdleQueue queue_;
  Router router_{PermissionTable({grant("window", "show"), grant("event", "emit"), grant("event", "listen"),
                                  grant("event", "unlisten")})};
  std::unique_ptr<WebKitBridge> bridge_;
  EventBus events_{[this](std::uint64_t view, const std::string& message) { bridge_->deliver(view, message); }};
  std::vector<GtkWidget*> windows_;
  std::vector<Report> reports_;
  std::vector<Call> calls_;
  std::vector<Call> served_;
};

TEST_F(WebKitBridgeTest, PagesCallTheHostAndEachOtherAndNothingElseGetsThrough) {
  WebKitWebView* main = open("main", "app://localhost/main.html?" + remote_origin());
  WebKitWebView* sender = open("palette", "app://localhost/sender.html");
  WebKitWebView* bystander = open("settings", "app://localhost/bystander.html");
  WebKitWebView* remote = open("oauth-window", remote_origin() + "/remote.html");
  const auto main_id = bridge_->id_of(main);
  const auto remote_id = bridge_->id_of(remote);

  ASSERT_TRUE(pump_until([&] {
    const char* title = webkit_web_view_get_title(remote);
    return report("listening") && report("frame") && report("sender-ready") && report("bystander-ready") && title &&
           *title;
  })) << "pages did not finish; reports: " << describe_reports()
         << " remote title: " << (webkit_web_view_get_title(remote) ? webkit_web_view_get_title(remote) : "(none)");

  // The app's own page: its label, host commands, granted and ungranted services.
  EXPECT_EQ(report("label")->value, "main");
  const json host = report("host")->value;
  EXPECT_EQ(host["ok"], true);
  EXPECT_EQ(host["value"], (json{{"args", {{"x", 1}}}, {"label", "main"}, {"local", true}}));
  EXPECT_EQ(report("granted")->value, (json{{"ok", true}, {"value", "shown"}}));
  EXPECT_EQ(report("ungranted")->value, (json{{"ok", false}, {"value", "Command window.set_fullscreen is not allowed"}}));
  EXPECT_EQ(report("unknown")->value, (json{{"ok", false}, {"value", "Command Echo not found"}}));
  EXPECT_EQ(report("big")->value, 4 * 1024 * 1024);
  // A window outside the granted labels: host commands yes, services no.
  EXPECT_EQ(report("bystander-ready")->value, "settings");
  EXPECT_EQ(report("bystander-show")->value["ok"], false);
  EXPECT_EQ(served_.size(), 1u);

  // A page of another origin finds no handler, gets no answer and no label.
  EXPECT_EQ(json::parse(webkit_web_view_get_title(remote)),
            (json{{"handler", false}, {"answered", false}, {"label", ""}}));
  EXPECT_FALSE(bridge_->is_local_content(remote));
  // A frame of another origin inside the app's page: the same.
  EXPECT_EQ(report("frame")->value, (json{{"answered", false}, {"reachedParent", false}, {"handler", false}}));
  for (const Call& call : calls_) {
    EXPECT_NE(call.origin.web_view, remote_id);
    EXPECT_TRUE(call.origin.local_content);
  }

  // An event emitted in "palette" reaches the receiver in "main", not the
  // page that registered none.
  webkit_web_view_evaluate_javascript(sender, "ping()", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(pump_until([&] { return report("delivered") && report("emitted"); }));
  pump_for(300);
  const Report* delivered = report("delivered");
  EXPECT_EQ(delivered->view, main_id);
  EXPECT_EQ(delivered->value["event"], "ping");
  EXPECT_EQ(delivered->value["payload"], (json{{"from", "palette"}}));
  EXPECT_EQ(delivered->value["ids"], json::array({report("listening")->value}));
  EXPECT_EQ(count("delivered"), 1u);
  EXPECT_EQ(count("bystander-delivered"), 0u);

  // A route change inside the page (hash) keeps the page and its receivers.
  webkit_web_view_evaluate_javascript(main, "location.hash = '#/settings'", -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  ASSERT_TRUE(pump_until([&] { return std::string(webkit_web_view_get_uri(main)).ends_with("#/settings"); }));
  pump_for(200);
  EXPECT_EQ(events_.receiver_count(), 1u);
  webkit_web_view_evaluate_javascript(sender, "ping()", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(pump_until([&] { return count("delivered") == 2 && count("emitted") == 2; }));

  // "main" moves to another document: its receiver goes with the old one.
  EXPECT_EQ(events_.receiver_count(), 1u);
  webkit_web_view_load_uri(main, "app://localhost/bystander.html");
  ASSERT_TRUE(pump_until([&] { return report("bystander-ready", main_id) != nullptr; }));
  EXPECT_EQ(events_.receiver_count(), 0u);
  webkit_web_view_evaluate_javascript(sender, "ping()", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(pump_until([&] { return count("emitted") == 3; }));
  pump_for(300);
  EXPECT_EQ(count("delivered"), 2u);
  EXPECT_EQ(count("bystander-delivered"), 0u);
  (void)bystander;
}

}  // namespace
