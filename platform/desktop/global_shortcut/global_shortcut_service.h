// Global keyboard shortcuts on X11: each accelerator is grabbed on the root
// window (with every Caps Lock / Num Lock variant), and its handler hears
// "Pressed" and "Released". A binding belongs to the process until it is
// unregistered.
//
// The service has its own X connection, used only by its own thread; calls
// from other threads are handed to that thread and wait for its answer.
// Handlers run on that thread too (the caller marshals them onward); they
// may call the service again.
#pragma once

#include "platform/core/result.h"
#include "platform/desktop/global_shortcut/accelerator.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Called with the accelerator as it was registered and "Pressed" or
// "Released".
using ShortcutHandler = std::function<void(const std::string& accelerator, const std::string& state)>;

class GlobalShortcutService {
 public:
  // Opens its own connection to `display_name` (empty: $DISPLAY); throws
  // GlobalShortcutError when there is no X server.
  explicit GlobalShortcutService(const std::string& display_name = "");
  ~GlobalShortcutService();  // releases every grab and closes the connection
  GlobalShortcutService(const GlobalShortcutService&) = delete;
  GlobalShortcutService& operator=(const GlobalShortcutService&) = delete;

  // Binds the accelerator to `handler`. An accelerator already bound (also
  // when spelt differently, "CmdOrCtrl+K" for "CommandOrControl+K") keeps
  // one binding, with the new handler. Throws GlobalShortcutError for a key
  // the service cannot read or a combination another client holds; other
  // bindings stay as they were.
  void register_shortcut(const std::string& accelerator, ShortcutHandler handler);
  // Binds each; those that fail are named in one error, the rest stay bound.
  void register_all(const std::vector<std::string>& accelerators, ShortcutHandler handler);
  // Releases the accelerator; releasing one that is not bound does nothing.
  void unregister(const std::string& accelerator);
  void unregister_all();
  bool is_registered(const std::string& accelerator);

  // JSON adapters for a bridge that routes (command, args, handler):
  //   register {"shortcut": text}, register_all {"shortcuts": [text, ..]},
  //   unregister {"shortcut": text}, unregister_all {}, is_registered {"shortcut": text}
  nlohmann::json handle(const std::string& command, const nlohmann::json& args,
                        ShortcutHandler handler = {});

  // The same without waiting: the call is queued behind those queued
  // before it (so calls run in the order they were made, whatever threads
  // later answer them) and `done` receives the result or why there is none.
  using Done = std::function<void(Result<nlohmann::json> result)>;
  void handle_async(std::string command, nlohmann::json args, ShortcutHandler handler, Done done);

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace platform
