#include "platform/desktop/single_instance/single_instance_guard.h"

#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/core/runtime/async_runtime.h"

namespace platform {
namespace {

// A hand-over is a command line; anything bigger is not one.
constexpr std::size_t kMaxMessageBytes = 1 << 20;
constexpr std::uint32_t kMaxArgs = 65536;

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool get_u32(const std::string& in, std::size_t& pos, std::uint32_t& v) {
  if (in.size() - pos < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the peer shuts its side down; false when it sends too much.
bool read_all(int fd, std::string& out) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kMaxMessageBytes) return false;
  }
}

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

std::string working_directory_text() {
  std::string cwd;
  char* dir = g_get_current_dir();
  // g_get_current_dir falls back to "/" when the directory cannot be read;
  // check it ourselves so that case stays empty.
  char probe[4096];
  if (dir && ::getcwd(probe, sizeof probe) != nullptr && g_utf8_validate(dir, -1, nullptr)) cwd = dir;
  g_free(dir);
  return cwd;
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(std::string identifier) : path_(socket_path_for(identifier)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  // Give the name up so the next launch starts as the first instance. The
  // listener task keeps its descriptor; the process is ending anyway.
  if (listen_fd_ >= 0) ::unlink(path_.c_str());
}

std::filesystem::path SingleInstanceGuard::socket_path_for(const std::string& identifier) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir && *runtime_dir == '/') return std::filesystem::path(runtime_dir) / (identifier + ".sock");
  // The temp directory is shared between users: the uid keeps names apart.
  return std::filesystem::path(g_get_tmp_dir()) / (identifier + "-" + std::to_string(::getuid()) + ".sock");
}

std::string SingleInstanceGuard::encode(const std::vector<std::string>& args) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(args.size()));
  for (const auto& a : args) {
    put_u32(out, static_cast<std::uint32_t>(a.size()));
    out += a;
  }
  return out;
}

bool SingleInstanceGuard::decode(const std::string& bytes, std::vector<std::string>& args) {
  args.clear();
  if (bytes.size() > kMaxMessageBytes) return false;
  std::size_t pos = 0;
  std::uint32_t count = 0;
  if (!get_u32(bytes, pos, count) || count > kMaxArgs) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t len = 0;
    if (!get_u32(bytes, pos, len) || bytes.size() - pos < len) return false;
    args.emplace_back(bytes.substr(pos, len));
    pos += len;
  }
  return pos == bytes.size();
}

SingleInstanceGuard::Outcome SingleInstanceGuard::hand_over(const std::vector<std::string>& args) const {
  sockaddr_un addr;
  if (!fill_address(path_, addr)) return Outcome::kUnguarded;
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return Outcome::kUnguarded;
  if (::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // An instance that accepts but never answers must not hang this launch.
    timeval timeout{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    bool delivered = same_user(client) && write_all(client, encode(args)) && ::shutdown(client, SHUT_WR) == 0;
    char ack = 0;
    delivered = delivered && ::recv(client, &ack, 1, 0) == 1 && ack == 1;
    ::close(client);
    return delivered ? Outcome::kHandedOver : Outcome::kUnguarded;
  }
  const int connect_error = errno;
  ::close(client);
  if (connect_error == ENOENT || connect_error == ECONNREFUSED) return Outcome::kNobody;
  return Outcome::kUnguarded;
}

SingleInstanceGuard::Outcome SingleInstanceGuard::start(const std::vector<std::string>& args,
                                                        AsyncRuntime& runtime, Callback callback) {
  sockaddr_un addr;
  if (!fill_address(path_, addr)) return Outcome::kUnguarded;

  // 1. Is someone listening? Hand over and wait for the acknowledgement.
  const Outcome handed = hand_over(args);
  if (handed != Outcome::kNobody) return handed;

  // 2. Nobody: the socket file, if any, is stale. Take its place.
  ::unlink(path_.c_str());
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server < 0) return Outcome::kUnguarded;
  const mode_t old_mask = ::umask(0077);  // only this user may connect
  const bool bound = ::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(server, 16) != 0) {
    ::close(server);
    return Outcome::kUnguarded;
  }
  listen_fd_ = server;
  const std::string cwd = working_directory_text();

  runtime.spawn([server, cwd, callback = std::move(callback)] {
    for (;;) {
      const int peer = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      // A peer that never finishes sending must not hold the listener forever.
      timeval timeout{5, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string bytes;
      std::vector<std::string> received;
      if (same_user(peer) && read_all(peer, bytes) && decode(bytes, received)) {
        const char ack = 1;
        ::send(peer, &ack, 1, MSG_NOSIGNAL);
        ::close(peer);
        if (callback) callback(received, cwd);
      } else {
        ::close(peer);
      }
    }
  });
  return Outcome::kListening;
}

}  // namespace platform
