/*
 * Answers a page's application information call by comparing the command with each known name; a
 * match resolves and returns, so only an unmatched name reaches the rejection.
 */
#include "platform/desktop/os_services/app_info_commands.h"

namespace platform {

void handle_app_info(const PackageInfo& package, const bridge::Call& call, const bridge::Scope&,
                     const bridge::Responder& respond) {
  if (call.command == "name") return respond.resolve(package.name);
  if (call.command == "version") return respond.resolve(package.version);
  if (call.command == "framework_version") return respond.resolve(kFrameworkVersion);
  respond.reject("unknown command `" + call.command + "` of the application information service");
}

}  // namespace platform
