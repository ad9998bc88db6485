#include "src/page_access/ipc_bridge.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/bridge/webkit_bridge.h"
#include "platform/desktop/webview/web_view_host.h"
#include "src/startup/app_context.h"
#include "src/commands/command_registry.h"
#include "src/page_access/permissions.h"

namespace vormix {

namespace {

std::unique_ptr<platform::bridge::WebKitBridge>& bridge() {
  static std::unique_ptr<platform::bridge::WebKitBridge> instance;
  return instance;
}

std::unique_ptr<CommandRegistry>& registry() {
  static std::unique_ptr<CommandRegistry> instance;
  return instance;
}

}  // namespace

platform::bridge::Router& ipc_router() {
  static platform::bridge::Router router(page_permissions());
  return router;
}

platform::bridge::EventBus& ipc_events() {
  if (!bridge()) throw std::logic_error("the bridge has not been set up yet");
  return bridge()->events();
}

platform::Plugin ipc_bridge_plugin() {
  return {"ipc", [](platform::AppHandle app, std::string&, bool&) {
            registry() = std::make_unique<CommandRegistry>(make_command_registry(app));
            ipc_router().set_command_handler(
                [](const platform::bridge::Call& call, const platform::bridge::Responder& respond) {
                  return dispatch_command(*registry(), call, respond);
                });
            platform::bridge::WebKitBridgeOptions options;
            options.local_origin = app_content_origin();
            options.world_name = kIpcWorldName;
            options.names.handler = kIpcHandlerName;
            bridge() = std::make_unique<platform::bridge::WebKitBridge>(options, ipc_router(), app.main_queue());
            app.web_views().on_web_view_created([](WebKitWebView* view, const std::string& label) {
              bridge()->attach(view, label);
            });
            return true;
          }};
}

platform::Plugin service_plugin(std::string name, std::function<void(platform::AppHandle)> install) {
  return {std::move(name), [install = std::move(install)](platform::AppHandle app, std::string&, bool&) {
            install(app);
            return true;
          }};
}

}  // namespace vormix
