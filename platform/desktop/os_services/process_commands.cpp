/*
 * Answers "restart" by arming the relaunch, replying and then ending the event loop, in that
 * order; another command or an unreadable executable path is rejected before anything is armed,
 * and the process runs on.
 */
#include "platform/desktop/os_services/process_commands.h"

#include "platform/desktop/os_services/relaunch.h"

namespace platform {

void handle_process(const std::vector<std::string>& args, const std::function<void()>& end_process,
                    const bridge::Call& call, const bridge::Scope&, const bridge::Responder& respond) {
  if (call.command != "restart") return respond.reject("unknown command `" + call.command + "` of the process service");
  const std::string program = current_executable();
  if (program.empty()) return respond.reject("the running program cannot be found");
  relaunch_at_exit(program, args);
  respond.resolve(nullptr);
  end_process();
}

}  // namespace platform
