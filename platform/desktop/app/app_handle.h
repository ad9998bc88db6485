// A handle on the running application. It can be copied freely and passed to
// any thread; the services it reaches say which of their functions are for the
// main thread only (windows, web views) and which for any thread (main queue,
// runtime, paths).
#pragma once

#include <string>
#include <vector>

#include "platform/core/runtime/work_runner.h"

namespace platform {

class Application;
class AsyncRuntime;
class MainQueue;
class PathService;
class WebViewHost;
class WindowManager;
struct WindowDescriptor;

struct PackageInfo {
  std::string name;
  std::string version;
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(Application* app) : app_(app) {}

  WindowManager& windows() const;     // main thread only
  WebViewHost& web_views() const;     // main thread only
  MainQueue& main_queue() const;
  AsyncRuntime& runtime() const;
  const PathService& paths() const;
  // Starts tasks on the runtime's workers.
  WorkRunner workers() const;
  const PackageInfo& package_info() const;
  // The windows the application was configured with, as they were made at
  // start (later changes to a window are not in them).
  const std::vector<WindowDescriptor>& configured_windows() const;
  // The process's argument list, program path first.
  const std::vector<std::string>& args() const;
  // Ends the program in order: the windows close, the web engine's
  // processes write out and end (bounded wait), then the event loop ends and
  // `run` returns `status`.
  void exit(int status) const;

  bool valid() const { return app_ != nullptr; }

 private:
  Application* app_ = nullptr;
};

}  // namespace platform
