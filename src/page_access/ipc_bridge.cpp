/*
 * Builds plugins that run at application start and put things behind the page bridge. One
 * registers the host commands, starts the transport and attaches it to new web views; the other
 * wraps a service's install function. Both keep the bridge by reference, so it must outlive them.
 */
#include "src/page_access/ipc_bridge.h"

#include <memory>
#include <utility>

#include "platform/desktop/webview/web_view_host.h"
#include "src/commands/register_host_commands.h"
#include "src/app_context/app_context.h"

namespace vormix {

platform::Plugin ipc_bridge_plugin(platform::bridge::PageBridge& bridge) {
  return {"ipc", [&bridge](platform::AppHandle app, bool&) {
            register_host_commands(bridge.router(), app);
            platform::bridge::WebKitBridgeOptions options;
            options.local_origin = app_content_origin();
            options.world_name = kIpcWorldName;
            options.names.handler = kIpcHandlerName;
            platform::bridge::WebKitBridge& transport = bridge.start_transport(options, app.main_queue());
            // The callback outlives this function and holds the transport by reference, so the
            // transport has to stay in place as long as views can be created.
            app.web_views().on_web_view_created(
                [&transport](WebKitWebView* view, const std::string& label) { transport.attach(view, label); });
            return platform::Status::success();
          }};
}

platform::Plugin service_plugin(std::string name, platform::bridge::PageBridge& bridge,
                                std::function<void(platform::AppHandle, platform::bridge::PageBridge&)> install) {
  return {std::move(name), [&bridge, install = std::move(install)](platform::AppHandle app, bool&) {
            install(app, bridge);
            return platform::Status::success();
          }};
}

}  // namespace vormix
