// A child program started with posix_spawn (never through a shell): its
// standard input is /dev/null, its standard output and error are pipes read
// by the caller, no other descriptor of ours leaks into it.
#pragma once

#include "platform/data/shell_bridge/shell_scope.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string_view>

namespace platform {

struct ChildExit {
  std::optional<int> code;    // when it exited
  std::optional<int> signal;  // when a signal ended it
};

class ChildProcess {
 public:
  // Starts the program; throws ShellBridgeError when it cannot start.
  explicit ChildProcess(const ScopedProgram& program);
  ~ChildProcess();  // closes the pipes; reaps the child if pump() never ran
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Reads both pipes until the child closes them, handing every chunk to
  // the matching callback in arrival order, then waits for the child.
  using ChunkSink = std::function<void(std::string_view)>;
  ChildExit pump(const ChunkSink& on_stdout, const ChunkSink& on_stderr);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool reaped_ = false;
};

// Cuts a byte stream into lines without their "\n" (or "\r\n"). A line
// longer than the limit is handed on in pieces of the limit, so one endless
// line cannot exhaust memory.
class LineSplitter {
 public:
  static constexpr size_t kMaxLineBytes = 1u << 20;
  explicit LineSplitter(std::function<void(std::string)> on_line) : on_line_(std::move(on_line)) {}
  void feed(std::string_view chunk);
  void finish();  // hands on a last line that has no "\n"

 private:
  std::function<void(std::string)> on_line_;
  std::string pending_;
};

}  // namespace platform
