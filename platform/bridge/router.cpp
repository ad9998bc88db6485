/*
 * Dispatches each call to one registered handler or rejects it with a text. An empty service name
 * selects the application commands, which skip the permission table; other calls need a grant
 * first, whose merged scope is passed on to the service.
 */
#include "platform/bridge/router.h"

namespace platform::bridge {

Router::Router(PermissionTable permissions) : permissions_(std::move(permissions)) {}

void Router::register_command(std::string name, CommandHandler handler) {
  // Registering a name again replaces its handler. The maps have no lock, so this must not overlap
  // with `route`.
  commands_[std::move(name)] = std::move(handler);
}

void Router::register_service(std::string name, ServiceHandler handler) {
  services_[std::move(name)] = std::move(handler);
}

bool Router::has_command(std::string_view name) const { return commands_.find(name) != commands_.end(); }

bool Router::has_service(std::string_view name) const { return services_.find(name) != services_.end(); }

std::string command_not_found_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command);
  text.append(" not found");
  return text;
}

void Router::route(const Call& call, const Responder& respond) const {
  if (call.service.empty()) {
    auto command = commands_.find(call.command);
    if (command == commands_.end()) {
      respond.reject(command_not_found_text(call.command));
      return;
    }
    command->second(call, respond);
    return;
  }
  // The permission test comes first, so that a page learns nothing of which
  // services exist from a refused call.
  Decision decision = permissions_.check(call.service, call.command, call.origin.window_label,
                                         call.origin.local_content);
  if (!decision.admitted) {
    respond.reject(not_allowed_text(call.service, call.command));
    return;
  }
  // A grant may name a service that was never registered, so an admitted call can still fail here.
  auto service = services_.find(call.service);
  if (service == services_.end()) {
    respond.reject(command_not_found_text(call.service + "." + call.command));
    return;
  }
  // The scope is a local of this function: a handler that answers later must copy it, as
  // `worker_service` does.
  service->second(call, decision.scope, respond);
}

}  // namespace platform::bridge
