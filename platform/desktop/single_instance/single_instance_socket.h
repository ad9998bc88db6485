// What both sides of the single-instance guard share: where the socket is,
// the wire format of a hand-over, the peer check and the deadline of one
// hand-over. Needs only the C and C++ libraries.
#pragma once

#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::single_instance {

// How long one peer may take for its whole hand-over, on either side.
inline constexpr int kHandOverDeadlineMs = 2000;
// A hand-over is a command line; anything bigger is not one.
inline constexpr std::size_t kMaxMessageBytes = 1 << 20;
inline constexpr std::uint32_t kMaxArgs = 65536;

// In $XDG_RUNTIME_DIR (private to the user) when it is set to an absolute
// path; otherwise in the temp directory ($TMPDIR, else /tmp), where the
// user id keeps the names of different users apart.
std::filesystem::path socket_path_for(const std::string& identifier);

// False when `path` does not fit a socket address.
bool fill_address(const std::filesystem::path& path, sockaddr_un& addr);

// A 4-byte little-endian count, then per argument a 4-byte little-endian
// length and its bytes.
std::string encode(const std::vector<std::string>& args);
// False for malformed or oversized input.
bool decode(const std::string& bytes, std::vector<std::string>& args);

// Whether the process at the other end of `fd` runs as this user.
bool peer_is_this_user(int fd);

using Clock = std::chrono::steady_clock;
Clock::time_point hand_over_deadline();  // kHandOverDeadlineMs from now
int ms_until(Clock::time_point deadline);  // 0 once it has passed

}  // namespace platform::single_instance
