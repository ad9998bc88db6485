// macos_app_icon: the path of an application's icon as a PNG file that the
// pages show through the asset protocol.
#pragma once

#include <string>

#include "platform/bridge/reply.h"
#include "platform/core/paths.h"

namespace vormix {

// Always a result: the PNG's path as text (the generic icon's when the
// application has none; empty when no icon can be had at all).
platform::bridge::Reply macos_app_icon(const platform::PathService& paths, const std::string& appPath);

}  // namespace vormix
