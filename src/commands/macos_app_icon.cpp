/*
 * Wraps the icon lookup's result in a resolved reply, with the arguments' order swapped.
 */
#include "src/commands/macos_app_icon.h"

#include "src/utilities/app_icons.h"

namespace vormix {

platform::bridge::Reply macos_app_icon(const platform::PathService& paths, const std::string& appPath) {
  return platform::bridge::Reply::resolve(get_macos_app_icon(appPath, paths));
}

}  // namespace vormix
