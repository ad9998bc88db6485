// Routes every call a page makes: calls without a service go to the
// application command registered under that exact name; service calls pass
// the permission test and then reach the service registered under that name.
// A refused call runs nothing; a name nobody registered is not found.
//
// Registration happens at start-up, before the first call; `route` may then
// be used from any thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"
#include "platform/bridge/service.h"

namespace platform::bridge {

class Router {
 public:
  // One of the application's own commands: answers the call (now or later).
  using CommandHandler = std::function<void(const Call&, const Responder&)>;

  explicit Router(PermissionTable permissions = {});

  void register_command(std::string name, CommandHandler handler);
  void register_service(std::string name, ServiceHandler handler);
  bool has_command(std::string_view name) const;
  bool has_service(std::string_view name) const;

  void route(const Call& call, const Responder& respond) const;

  const PermissionTable& permissions() const { return permissions_; }

 private:
  PermissionTable permissions_;
  std::map<std::string, CommandHandler, std::less<>> commands_;
  std::map<std::string, ServiceHandler, std::less<>> services_;
};

// "Command <name> not found", for a name no handler knows.
std::string command_not_found_text(std::string_view command);

}  // namespace platform::bridge
