// Single-instance guard on a Unix domain socket. The first process of an
// application listens; a later one hands its argument list over and ends.
//
// The socket lives in $XDG_RUNTIME_DIR (private to the user), or in the temp
// directory when that is unset, and is named from the application identifier.
// Only a peer running as the same user is heard.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class AsyncRuntime;

class SingleInstanceGuard {
 public:
  // Arguments of the second launch, and the working directory of this process
  // as read when the guard started listening ("" if unreadable or not UTF-8).
  using Callback = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

  enum class Outcome {
    kHandedOver,  // another instance runs and has our arguments: end now
    kListening,   // we are the first: later launches reach `callback`
    kUnguarded,   // neither could be done: go on without a guard
    kNobody,      // from hand_over only: no instance listens
  };

  explicit SingleInstanceGuard(std::string identifier);
  ~SingleInstanceGuard();

  // Only tries to hand `args` to a running instance: kHandedOver, kNobody,
  // or kUnguarded when one is there but did not take them. Needs nothing
  // but the socket, so a launch can try it before any other start-up work.
  Outcome hand_over(const std::vector<std::string>& args) const;

  // Tries to hand `args` to a running instance; failing that, listens with
  // one task of `runtime` and calls `callback` (on that worker) per hand-over.
  Outcome start(const std::vector<std::string>& args, AsyncRuntime& runtime, Callback callback);

  const std::filesystem::path& socket_path() const { return path_; }
  static std::filesystem::path socket_path_for(const std::string& identifier);

  // Wire format, exposed for tests: a 4-byte little-endian count, then per
  // argument a 4-byte little-endian length and its bytes.
  static std::string encode(const std::vector<std::string>& args);
  // False for malformed or oversized input.
  static bool decode(const std::string& bytes, std::vector<std::string>& args);

 private:
  std::filesystem::path path_;
  int listen_fd_ = -1;
};

}  // namespace platform
