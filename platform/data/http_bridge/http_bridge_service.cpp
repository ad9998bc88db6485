/*
 * Wraps the bridge as a worker-run service; the handler shares ownership, keeping the bridge alive
 * while it exists.
 */
#include "platform/data/http_bridge/http_bridge_service.h"

namespace platform {

ServiceHandler http_bridge_service(std::shared_ptr<HttpBridge> http, WorkRunner run) {
  return worker_service(std::move(run), [http](const bridge::Call& call, const bridge::Scope& scope) {
    return http->handle(call.command, call.args.value(), UrlScope::of(scope));
  });
}

}  // namespace platform
