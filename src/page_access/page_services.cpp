/*
 * Puts platform services on the page bridge's router under fixed names. Each factory only returns
 * a plugin; when that plugin starts, its install function builds what the service needs and
 * registers a handler, which gets the call, its scope and the respond callback. Handlers with a
 * service object share its ownership, while the others capture the application handle or nothing.
 */
#include "src/page_access/page_services.h"

#include <memory>

#include "platform/desktop/os_services/app_info_commands.h"
#include "platform/desktop/os_services/autostart.h"
#include "platform/desktop/os_services/clipboard_commands.h"
#include "platform/desktop/os_services/file_dialog.h"
#include "platform/desktop/os_services/path_commands.h"
#include "platform/desktop/os_services/process_commands.h"
#include "platform/desktop/os_services/relaunch.h"
#include "platform/desktop/webview_service/webview_service.h"
#include "platform/desktop/window/window_manager.h"
#include "platform/desktop/window_service/window_blur.h"
#include "platform/desktop/window_service/window_service.h"
#include "src/page_access/app_schemes.h"
#include "src/page_access/ipc_bridge.h"
#include "src/commands/oauth.h"
#include "src/app_context/program_files.h"

namespace vormix {

using platform::bridge::PageBridge;

namespace {

constexpr const char* kAutolaunchArgument = "--vormix-autolaunch";

// Kept for the life of the process: the router holds handlers that use them.
template <typename T, typename... A>
std::shared_ptr<T> keep(A&&... a) {
  // Forwarding passes lvalues on as references, so a service whose constructor takes a reference
  // gets the caller's object, not a temporary copy.
  return std::make_shared<T>(std::forward<A>(a)...);
}

}  // namespace

platform::Plugin framework_services_plugin(const AppContext& context, PageBridge& bridge) {
  // The context is captured by reference because run fills it only after the plugins are
  // registered. A copy of the configuration taken when the plugin is made would miss those values;
  // the install function reads them later.
  return service_plugin("framework-services", bridge, [&context](platform::AppHandle app, PageBridge& bridge) {
    auto& router = bridge.router();
    auto windows = keep<platform::WindowService>(app.windows(), app.main_queue());
    // The handler's copy of the pointer keeps the service alive after this function's local is
    // gone; a capture by reference would dangle.
    router.register_service("window", [windows](const auto& call, const auto& scope, const auto& respond) {
      windows->handle(call, scope, respond);
    });
    auto web_views = keep<platform::WebViewService>(
        app.windows(), app.main_queue(), platform::WebViewServiceOptions{context.config.app_content_origin + "/"},
        bridge.events());
    router.register_service("webview", [web_views](const auto& call, const auto& scope, const auto& respond) {
      web_views->handle(call, scope, respond);
    });
    auto paths = keep<platform::PathCommands>(app.paths());
    router.register_service("path", [paths](const auto& call, const auto& scope, const auto& respond) {
      paths->handle(call, scope, respond);
    });
    // The package information is read from the handle at each call, so no service object is kept.
    router.register_service("app", [app](const auto& call, const auto& scope, const auto& respond) {
      platform::handle_app_info(app.package_info(), call, scope, respond);
    });
    platform::report_window_blur(app.web_views(), bridge.events());
    guard_oauth_window_navigation(app.web_views(), context.config.app_content_origin);
  });
}

platform::Plugin process_plugin(PageBridge& bridge) {
  return service_plugin("process", bridge, [](platform::AppHandle app, PageBridge& bridge) {
    bridge.router().register_service("process", [app](const auto& call, const auto& scope, const auto& respond) {
      // The exit callback takes no argument: an exit asked for through it uses status 0.
      platform::handle_process(app.args(), [app] { app.exit(0); }, call, scope, respond);
    });
  });
}

platform::Plugin dialog_plugin(PageBridge& bridge) {
  return service_plugin("dialog", bridge, [](platform::AppHandle app, PageBridge& bridge) {
    bridge.router().register_service("dialog", [app](const auto& call, const auto& scope, const auto& respond) {
      // Looks the label up when the dialog code asks, not at registration, so a window opened
      // after start is found too. An unknown label gives null.
      auto window_of = [app](const std::string& label) -> GtkWindow* {
        platform::Window* w = app.windows().get(label);
        return w ? w->gtk_window() : nullptr;
      };
      platform::handle_file_dialog(window_of, call, scope, respond);
    });
  });
}

platform::Plugin clipboard_plugin(PageBridge& bridge) {
  return service_plugin("clipboard", bridge, [](platform::AppHandle, PageBridge& bridge) {
    // A plain function is enough as the handler: nothing is captured, and the application handle
    // goes unused.
    bridge.router().register_service("clipboard", &platform::handle_clipboard);
  });
}

platform::Plugin autostart_plugin(const AppContext& context, PageBridge& bridge) {
  return service_plugin("autostart", bridge, [&context](platform::AppHandle app, PageBridge& bridge) {
    // A login starts the entry in $HOME; the tray image is read relative to
    // the working directory, and the program's resource folder holds a copy.
    auto entry = keep<platform::AutostartEntry>(platform::autostart_entry(
        app.paths().config_dir(), context.config.identifier, context.config.product_name,
        launcher_beside(platform::current_executable()), {kAutolaunchArgument}, resource_dir()));
    // The entry is made once at start, and each call works on that same object.
    bridge.router().register_service("autostart", [entry](const auto& call, const auto& scope, const auto& respond) {
      platform::handle_autostart(*entry, call, scope, respond);
    });
  });
}

}  // namespace vormix
