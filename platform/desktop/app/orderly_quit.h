// Ending the application without losing what its pages stored.
//
// WebKit's network process keeps local-storage writes in a transaction that
// it commits on a short timer or when its connections close. A quit that
// ends the process at once, or a session logout that signals every process
// of the session together, can lose the last write (a sign-in's token). So
// the quit hides the windows at once, closes them and with them their web
// views (a web process ends once its pages are gone, which closes its
// connection to the network process), releases the web engine's context
// (which ends its network process) and lets the main loop run until the
// engine's processes have ended or the limit has passed. Only then is the
// loop told to end.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

class WindowManager;
class WebViewHost;

// Main thread. `done` runs once, on the main thread, when the engine's
// processes have ended or `limit` has passed.
void quit_in_order(WindowManager& windows, WebViewHost& web_views, std::chrono::milliseconds limit,
                   std::function<void()> done);

}  // namespace platform
