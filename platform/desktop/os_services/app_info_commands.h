// Application information for a page: "name", "version" and
// "framework_version" (the version of this platform layer). Any thread.
#pragma once

#include "platform/desktop/app/app_handle.h"
#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"

namespace platform {

inline constexpr const char* kFrameworkVersion = "1.0.0";

void handle_app_info(const PackageInfo& package, const bridge::Call& call, const bridge::Scope& scope,
                     const bridge::Responder& respond);

}  // namespace platform
