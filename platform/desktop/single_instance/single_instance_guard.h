// Single-instance guard on a Unix domain socket. The first process of an
// application listens; a later one hands its argument list over and ends
// (the launching side alone is single_instance_client.h).
//
// The socket lives in $XDG_RUNTIME_DIR (private to the user), or in the temp
// directory when that is unset, and is named from the application identifier.
// Only a peer running as the same user is heard.
//
// The listener serves any number of launches at once (up to kMaxPeers), each
// with a total deadline for its whole hand-over, so a peer that dribbles
// bytes or never finishes cannot hold it. A launch that finds a listener
// which does not answer tries again a few times and then reports kNoAnswer:
// the caller must not start beside an instance that may well be running.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/single_instance/single_instance_client.h"
#include "platform/desktop/single_instance/single_instance_socket.h"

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
    kNoAnswer,    // an instance listens but never took our arguments: end with an error
    kNobody,      // from hand_over only: no instance listens
  };

  // How long one peer may take for its whole hand-over, on either side.
  static constexpr int kHandOverDeadlineMs = single_instance::kHandOverDeadlineMs;
  // How often a launch tries a listener that does not answer.
  static constexpr int kAttempts = single_instance::kAttempts;
  // Peers served at once; more wait in the socket's backlog.
  static constexpr std::size_t kMaxPeers = 32;

  explicit SingleInstanceGuard(std::string identifier);
  ~SingleInstanceGuard();

  // Only tries to hand `args` to a running instance: kHandedOver, kNobody,
  // kNoAnswer, or kUnguarded when it cannot be tried. Needs nothing but the
  // socket, so a launch can try it before any other start-up work.
  Outcome hand_over(const std::vector<std::string>& args) const;

  // Tries to hand `args` to a running instance; failing that, listens with
  // one task of `runtime` and calls `callback` (on that worker) per hand-over.
  // Blocks for at most kAttempts hand-over deadlines.
  Outcome start(const std::vector<std::string>& args, AsyncRuntime& runtime, Callback callback);

  const std::filesystem::path& socket_path() const { return path_; }
  static std::filesystem::path socket_path_for(const std::string& identifier);

  // Wire format (see single_instance_socket.h), exposed for tests.
  static std::string encode(const std::vector<std::string>& args);
  // False for malformed or oversized input.
  static bool decode(const std::string& bytes, std::vector<std::string>& args);

 private:
  std::filesystem::path path_;
  int listen_fd_ = -1;
};

}  // namespace platform
