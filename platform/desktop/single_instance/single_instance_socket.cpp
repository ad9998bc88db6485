/*
 * What both ends of the single-instance socket share: where it lives, how an argument list is laid
 * out as bytes, who the peer is and how long a hand-over may take. encode and decode are inverses
 * within the size limits, built on put_u32 and get_u32.
 */
#include "platform/desktop/single_instance/single_instance_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform::single_instance {
namespace {

// Lowest byte first, whatever the machine's own order: 258 is written as 2, 1, 0, 0.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool get_u32(const std::string& in, std::size_t& pos, std::uint32_t& v) {
  if (in.size() - pos < 4) return false;
  v = 0;
  // Through unsigned char, since a plain char of 0x80 or more may be negative and would set the
  // higher bits too.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

// The temp directory as the toolkit names it: $TMPDIR, else /tmp.
std::filesystem::path temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

}  // namespace

std::filesystem::path socket_path_for(const std::string& identifier) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir && *runtime_dir == '/') return std::filesystem::path(runtime_dir) / (identifier + ".sock");
  // The temp directory is shared between users, so the user id keeps their sockets apart.
  return temp_dir() / (identifier + "-" + std::to_string(::getuid()) + ".sock");
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  // A path that just fills sun_path is refused too, as the closing zero byte needs a place.
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

// A count, then each argument as length and bytes: the single argument "ab" takes 4 + 4 + 2 = 10
// bytes.
std::string encode(const std::vector<std::string>& args) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(args.size()));
  for (const auto& a : args) {
    put_u32(out, static_cast<std::uint32_t>(a.size()));
    out += a;
  }
  return out;
}

bool decode(const std::string& bytes, std::vector<std::string>& args) {
  args.clear();
  if (bytes.size() > kMaxMessageBytes) return false;
  std::size_t pos = 0;
  std::uint32_t count = 0;
  if (!get_u32(bytes, pos, count) || count > kMaxArgs) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t len = 0;
    // The length is compared with what remains, so pos never passes the end and the subtraction in
    // get_u32 cannot wrap.
    if (!get_u32(bytes, pos, len) || bytes.size() - pos < len) return false;
    args.emplace_back(bytes.substr(pos, len));
    pos += len;
  }
  // Bytes left over make the message malformed. After a false result args may hold the arguments
  // read so far.
  return pos == bytes.size();
}

bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

Clock::time_point hand_over_deadline() { return Clock::now() + std::chrono::milliseconds(kHandOverDeadlineMs); }

int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, because poll takes a negative timeout as waiting without end.
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace platform::single_instance
