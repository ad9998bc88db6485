// The application: GTK event loop on the main thread, shared web views,
// windows by label, plugins (bridges and services) initialised in the order
// they are added, and the hooks of the code that builds on it.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/desktop/app/app_handle.h"
#include "platform/desktop/image/rgba_image.h"
#include "platform/core/paths.h"
#include "platform/desktop/webview/web_view_host.h"
#include "platform/desktop/window/window_descriptor.h"

namespace platform {

class AsyncRuntime;
class GtkMainQueue;
class WindowManager;

// A bridge or service. `initialise` runs in registration order before the
// event loop starts and before any window exists; a failure stops the
// start. Setting `stop_now` (for example a second instance that handed over)
// ends the run with status 0 at once.
struct Plugin {
  std::string name;
  std::function<Status(AppHandle app, bool& stop_now)> initialise;
};

struct ApplicationConfig {
  std::string identifier;              // names the data and cache directories
  PackageInfo package;
  std::vector<WindowDescriptor> windows;  // made in this order when the loop starts
  RgbaImage default_window_icon;
  bool automation = false;             // test builds: WebDriver and console to stdout
};

class Application {
 public:
  using SetupHook = std::function<Status(AppHandle app)>;

  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void set_setup_hook(SetupHook hook);
  void set_page_load_hook(WebViewHost::PageLoadHook hook);
  void add_plugin(Plugin plugin);
  void register_uri_scheme(std::string scheme, UriSchemeHandler handler, UriSchemeOptions options = {});

  // Initialises GTK and the plugins, makes the windows, calls the setup hook
  // and runs the event loop until `AppHandle::exit`. `args` is the process's
  // argument list (program path first). Answers the exit status, or what
  // failed: "error while setting up the application: …" when the setup hook
  // failed, "error while running the application: …" otherwise.
  Result<int> run(ApplicationConfig config, std::vector<std::string> args);

  AppHandle handle() { return AppHandle(this); }
  const std::vector<std::string>& args() const { return args_; }

 private:
  friend class AppHandle;
  // Closes the windows, waits (bounded) for the web engine's processes to
  // end, then ends the loop; `run` returns `status`.
  void quit(int status);
  struct SchemeRegistration {
    std::string scheme;
    UriSchemeHandler handler;
    UriSchemeOptions options;
  };

  SetupHook setup_hook_;
  WebViewHost::PageLoadHook page_load_hook_;
  std::vector<Plugin> plugins_;
  std::vector<SchemeRegistration> schemes_;
  std::vector<std::string> args_;
  ApplicationConfig config_;
  std::unique_ptr<PathService> paths_;
  std::unique_ptr<AsyncRuntime> runtime_;
  std::unique_ptr<GtkMainQueue> main_queue_;
  std::unique_ptr<WebViewHost> web_views_;
  std::unique_ptr<WindowManager> windows_;
  int exit_status_ = 0;
  bool quitting_ = false;
  std::vector<guint> signal_sources_;
};

}  // namespace platform
