// The process service for a page: "restart" relaunches the program with the
// arguments it was started with, once this process has ended (see
// relaunch.h). Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"

namespace platform {

// `end_process` ends the event loop (the application's exit with status 0).
void handle_process(const std::vector<std::string>& args, const std::function<void()>& end_process,
                    const bridge::Call& call, const bridge::Scope& scope, const bridge::Responder& respond);

}  // namespace platform
