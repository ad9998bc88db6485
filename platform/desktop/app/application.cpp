#include "platform/desktop/app/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <malloc.h>

#include <chrono>
#include <csignal>

#include "platform/core/private_files.h"
#include "platform/core/private_folder.h"
#include "platform/core/runtime/async_runtime.h"
#include "platform/core/runtime/gtk_main_queue.h"
#include "platform/desktop/app/host_memory.h"
#include "platform/desktop/app/orderly_quit.h"
#include "platform/desktop/webview/layer_painting.h"
#include "platform/desktop/window/window_manager.h"

namespace platform {

namespace {

// How long a quit waits for the web engine's processes to end (they write
// out what the pages stored) before the program ends without them.
constexpr std::chrono::milliseconds kEngineEndLimit{2000};

// By then the windows' pages have loaded and made their start-up calls.
constexpr guint kTrimAfterStartSeconds = 5;

// The start-up work (the application context built on a thread of its own,
// the first loads of the pages) leaves freed memory behind in malloc's
// arenas, which glibc keeps for reuse; a launcher waits far more than it
// works, so it gives that back once, after start.
gboolean give_back_start_up_memory(gpointer) {
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

WindowManager& AppHandle::windows() const { return *app_->windows_; }
WebViewHost& AppHandle::web_views() const { return *app_->web_views_; }
MainQueue& AppHandle::main_queue() const { return *app_->main_queue_; }
AsyncRuntime& AppHandle::runtime() const { return *app_->runtime_; }
const PathService& AppHandle::paths() const { return *app_->paths_; }
WorkRunner AppHandle::workers() const {
  return [app = *this](std::function<void()> task) { app.runtime().spawn(std::move(task)); };
}
const PackageInfo& AppHandle::package_info() const { return app_->config_.package; }
const std::vector<WindowDescriptor>& AppHandle::configured_windows() const { return app_->config_.windows; }
const std::vector<std::string>& AppHandle::args() const { return app_->args_; }

void AppHandle::exit(int status) const {
  Application* app = app_;
  app->main_queue_->async([app, status] { app->quit(status); });
}

void Application::quit(int status) {
  if (quitting_) return;  // a second request (a second Ctrl+C) joins the first
  quitting_ = true;
  exit_status_ = status;
  quit_in_order(*windows_, *web_views_, kEngineEndLimit, [] { gtk_main_quit(); });
}

Application::Application() = default;
Application::~Application() {
  for (guint id : signal_sources_) g_source_remove(id);
}

void Application::set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }
void Application::set_page_load_hook(WebViewHost::PageLoadHook hook) { page_load_hook_ = std::move(hook); }
void Application::add_plugin(Plugin plugin) { plugins_.push_back(std::move(plugin)); }
void Application::register_uri_scheme(std::string scheme, UriSchemeHandler handler, UriSchemeOptions options) {
  schemes_.push_back({std::move(scheme), std::move(handler), options});
}

namespace {

// The data and cache folders hold the web views' stored data (a signed-in
// user's token among it) and the databases: made private before anything
// is written there, and made so again when an earlier version left them open.
void make_data_folders_private(const PathService& paths) {
  for (const auto& folder : {paths.app_data_dir(), paths.app_cache_dir()}) {
    if (const Status made = make_private_folder(folder); !made) g_warning("%s", made.message().c_str());
  }
}

Result<int> running_failed(const std::string& what) {
  return Result<int>::failure("error while running the application: " + what);
}

}  // namespace

Result<int> Application::run(ApplicationConfig config, std::vector<std::string> args) {
  config_ = std::move(config);
  args_ = std::move(args);
  keep_new_files_private();
  // Before the worker threads start: it sets the environment.
  paint_layers_on_cpu();
  spend_host_memory_sparingly();
  paths_ = std::make_unique<PathService>(config_.identifier);
  make_data_folders_private(*paths_);
  runtime_ = std::make_unique<AsyncRuntime>();

  // GLib keeps these for the process: set them once (tests run several apps).
  static const bool named = [&] {
    g_set_prgname(config_.identifier.c_str());
    g_set_application_name(config_.package.name.c_str());
    return true;
  }();
  (void)named;
  if (!gtk_init_check(nullptr, nullptr)) return running_failed("cannot open the display");
  main_queue_ = std::make_unique<GtkMainQueue>();

  web_views_ = std::make_unique<WebViewHost>(
      WebViewHostOptions{paths_->app_data_dir(), paths_->app_cache_dir(), config_.automation});
  for (auto& s : schemes_) web_views_->register_uri_scheme(s.scheme, std::move(s.handler), s.options);
  if (page_load_hook_) web_views_->set_page_load_hook(page_load_hook_);
  windows_ = std::make_unique<WindowManager>(*web_views_);
  windows_->set_default_icon(config_.default_window_icon);
  if (config_.automation) {
    // A WebDriver session asks for a browsing context of its own.
    web_views_->set_automation_view_factory([this]() -> WebKitWebView* {
      static int next = 0;
      WindowDescriptor d;
      d.label = "automation-" + std::to_string(++next);
      d.title = d.label;
      const Result<Window*> w = windows_->create(d);
      return w ? w.value()->web_view() : nullptr;
    });
  }

  for (auto& plugin : plugins_) {
    bool stop_now = false;
    const Status started = plugin.initialise(handle(), stop_now);
    if (!started) return running_failed(plugin.name + ": " + started.message());
    if (stop_now) return 0;
  }

  // A session logout or Ctrl+C ends the program like the tray's Quit, so
  // the web processes can write out what the pages stored.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources_.push_back(g_unix_signal_add(signal, [](gpointer self) -> gboolean {
      static_cast<Application*>(self)->handle().exit(0);
      return G_SOURCE_CONTINUE;
    }, this));
  }

  Result<int> result = 0;  // replaced by what failed while the loop ran
  // Windows and the setup hook come once the loop is running.
  main_queue_->async([this, &result] {
    if (quitting_) return;  // a signal came first: nothing to open
    for (const auto& descriptor : config_.windows) {
      if (const Result<Window*> made = windows_->create(descriptor); !made) {
        result = running_failed(made.message());
        gtk_main_quit();
        return;
      }
    }
    web_views_->stop_sharing_web_process();
    if (setup_hook_) {
      if (const Status set_up = setup_hook_(handle()); !set_up) {
        result = Result<int>::failure("error while setting up the application: " + set_up.message());
        gtk_main_quit();
      }
    }
  });
  g_timeout_add_seconds(kTrimAfterStartSeconds, &give_back_start_up_memory, nullptr);
  gtk_main();
  if (!result) return result;
  return exit_status_;
}

}  // namespace platform
