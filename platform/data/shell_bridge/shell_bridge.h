// Shell bridge: opens paths and URLs with the system, and runs programs of
// its scope either to completion or with their output streamed line by line.
//
// Operations throw ShellBridgeError with a message for the caller. `execute`
// blocks until the program ends (run it on a worker thread). `spawn` returns
// at once; its events reach the sink from a reader thread of the child, in
// this order: the lines of standard output and error as they arrive (each
// stream in its own order), then one "Terminated" event.
#pragma once

#include "platform/bridge/event_sink.h"
#include "platform/data/shell_bridge/shell_scope.h"
#include "platform/data/shell_bridge/system_opener.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Events: {"event": "Stdout", "payload": [line, ..]}, {"event": "Stderr",
// "payload": [line, ..]} (the complete lines of one read, in order),
// {"event": "Terminated", "payload": {"code": n|null, "signal": n|null}},
// {"event": "Error", "payload": message}, each given to the call's EventSink.

class ShellBridge {
 public:
  // Output kept by `execute` per stream; beyond it the run fails.
  static constexpr size_t kMaxCapturedBytes = 16u << 20;

  // The open pattern of the manifest (".*" admits everything).
  explicit ShellBridge(std::string open_pattern = ".*") : open_pattern_(std::move(open_pattern)) {}

  void open(const std::string& target, OpenSource source = OpenSource::kElsewhere) const;

  // Runs the scope entry `name` with `args` to its end; answers
  // {"code", "signal", "stdout", "stderr"}.
  nlohmann::json execute(const std::string& name, const std::vector<std::string>& args,
                         const ShellScope& scope) const;

  // Starts the scope entry `name` with `args`; answers the child's pid.
  // With `stdout_lines`, only that many lines of standard output reach the
  // sink: the later ones are still read, so the child runs to its own end,
  // and dropped here, for a caller that uses only the first few lines of a
  // program that may print megabytes.
  int spawn(const std::string& name, const std::vector<std::string>& args,
            const ShellScope& scope, EventSink sink,
            std::optional<std::size_t> stdout_lines = std::nullopt) const;

  // JSON adapters for a bridge that routes (command, args, scope):
  //   open    {"path": target, "source": "user"}  (without "source": from elsewhere,
  //           see system_opener.h)
  //   execute {"program": entry name, "args": [text, ..]}
  //   spawn   {"program": entry name, "args": [text, ..], "stdoutLines": n}
  //           (events to `sink`; "stdoutLines", optional, a count >= 0)
  nlohmann::json handle(const std::string& command, const nlohmann::json& args, const ShellScope& scope,
                        EventSink sink = {}) const;

 private:
  std::string open_pattern_;
};

}  // namespace platform
