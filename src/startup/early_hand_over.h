// What every launch does first: hand its arguments to a running instance
// and end. Shared by the launcher (`vormix`), which tries it before the host
// and its toolkit are even loaded, and the host, which may be started
// without the launcher (a relaunch).
#pragma once

#include <filesystem>
#include <string>

namespace vormix {

// The first two lines of the start-up banner.
inline constexpr const char* kOpeningBanner = "╔ VORMIX\n║";

// Why a launch beside an instance that does not answer does not start.
std::string no_answer_message(const std::filesystem::path& socket);

// Tries to hand argv to a running instance of the application `identifier`.
// Ends the process with status 0 (after the opening banner) when that one
// took them, and with status 1 and an error when one listens but does not
// answer: starting beside it would run two over the same files. Returns
// when nobody listens or the socket cannot be used; two launches may then
// still race to be first, which the guard's listener settles.
void hand_over_or_go_on(const std::string& identifier, int argc, char** argv);

}  // namespace vormix
