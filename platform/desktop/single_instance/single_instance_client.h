// The launching side of the single-instance guard: hands an argument list
// to the instance that listens on the socket, if one does. It needs nothing
// but the socket, so a launch can try it before any other start-up work and
// a small launcher program can try it without loading a toolkit.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::single_instance {

// How often a launch tries a listener that does not answer.
inline constexpr int kAttempts = 3;

enum class HandOver {
  kHandedOver,  // another instance runs and has the arguments
  kNobody,      // no instance listens (no socket, or a stale one)
  kNoAnswer,    // an instance listens but never took the arguments
  kCannotTry,   // the socket cannot be used at all (path too long, no sockets, another user's)
};

// Blocks for at most kAttempts hand-over deadlines.
HandOver hand_over(const std::filesystem::path& socket, const std::vector<std::string>& args);

}  // namespace platform::single_instance
