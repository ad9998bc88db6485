// The sign-in token the pages keep in local storage ("user_access_token"),
// kept by the host too, so that a program ended right after a sign-in (a
// session logout signals every process at once) still has it on the next
// start. See platform/desktop/webview/local_storage_mirror.h.
#pragma once

#include "platform/desktop/app/application.h"

namespace vormix {

// The file in the application data directory that holds the host's copy.
inline constexpr const char* kKeptSignInFile = "sign_in_token.json";

platform::Plugin kept_sign_in_plugin();

}  // namespace vormix
