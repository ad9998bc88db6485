// The host's start: from the entry point to the running event loop.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/desktop/app/app_handle.h"

namespace vormix {

// Prints the opening banner, assembles the application, builds the context
// on its own thread and runs the event loop. Ends the process itself.
[[noreturn]] void run(int argc, char** argv);

struct AppContext;

// Runs `builder` (normally build_app_context) on a thread with an 8 MiB
// stack and waits for it. Ends the process when the thread cannot be made
// (status 1) or the builder fails (status 101).
void build_app_context_on_its_thread(AppContext& context, const std::function<AppContext()>& builder);

// The setup hook: the tray, the database start-up, the closing banner.
platform::Status setup_app(platform::AppHandle app);

// The page-load hook: gives every page `window.OS`.
void inject_os_global(WebKitWebView* view, WebKitLoadEvent event);

// The name of the operating system the program runs on, as pages see it.
const char* os_name();

// A second launch handed over its arguments: print them, change nothing.
void on_second_instance(platform::AppHandle app, const std::vector<std::string>& args, const std::string& cwd);
// The line `on_second_instance` prints (without its line feed).
std::string single_instance_line(const std::string& package_name, const std::vector<std::string>& args,
                                 const std::string& cwd);

}  // namespace vormix
