#include "platform/desktop/single_instance/single_instance_guard.h"

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_from_now() {
  return Clock::now() + std::chrono::milliseconds(SingleInstanceGuard::kHandOverDeadlineMs);
}

int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, ms_until(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Sends everything before the deadline on a non-blocking socket.
bool send_all(int fd, const std::string& data, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_for(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The one-byte acknowledgement, before the deadline.
bool acknowledged(int fd, Clock::time_point deadline) {
  for (;;) {
    char ack = 0;
    const ssize_t n = ::recv(fd, &ack, 1, 0);
    if (n == 1) return ack == 1;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && wait_for(fd, POLLIN, deadline)) continue;
    return false;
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

namespace {

enum class HandOver { kDelivered, kNobody, kNoAnswer, kFailed };

// One try at handing `message` to a listener at `addr`.
HandOver try_hand_over(const sockaddr_un& addr, const std::string& message) {
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (client < 0) return HandOver::kFailed;
  HandOver outcome;
  if (::connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    // The listener of another user is not ours to talk to.
    const auto deadline = deadline_from_now();
    if (!same_user(client)) outcome = HandOver::kFailed;
    else if (send_all(client, message, deadline) && ::shutdown(client, SHUT_WR) == 0 && acknowledged(client, deadline))
      outcome = HandOver::kDelivered;
    else outcome = HandOver::kNoAnswer;
  } else if (errno == ENOENT || errno == ECONNREFUSED) {
    outcome = HandOver::kNobody;
  } else if (errno == EAGAIN) {
    outcome = HandOver::kNoAnswer;  // a listener whose backlog is full
  } else {
    outcome = HandOver::kFailed;
  }
  ::close(client);
  return outcome;
}

// One launch being heard by the listener.
struct Peer {
  int fd;
  std::string bytes;
  Clock::time_point deadline;
};

// Reads what `peer` has sent so far. True when the peer is done with (it
// finished sending, failed or sent too much); `complete` tells which.
bool read_peer(Peer& peer, bool& complete) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      peer.bytes.append(buffer, static_cast<std::size_t>(n));
      if (peer.bytes.size() > kMaxMessageBytes) return complete = false, true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return false;
    complete = n == 0;
    return true;
  }
}

// Serves every launch that connects to `server`, all at once, until the
// listening socket fails.
void listen_loop(int server, const std::string& cwd, const SingleInstanceGuard::Callback& callback) {
  std::vector<Peer> peers;
  for (;;) {
    std::vector<pollfd> fds;
    // Past kMaxPeers new launches wait in the backlog until a slot is free.
    fds.push_back({server, static_cast<short>(peers.size() < SingleInstanceGuard::kMaxPeers ? POLLIN : 0), 0});
    int timeout = -1;
    for (const auto& peer : peers) {
      fds.push_back({peer.fd, POLLIN, 0});
      const int left = ms_until(peer.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;

    std::vector<Peer> still;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      Peer& peer = peers[i];
      bool complete = false;
      const bool done = (fds[i + 1].revents != 0 && read_peer(peer, complete));
      std::vector<std::string> received;
      if (done && complete && SingleInstanceGuard::decode(peer.bytes, received)) {
        const char ack = 1;
        ::send(peer.fd, &ack, 1, MSG_NOSIGNAL);
        ::close(peer.fd);
        if (callback) callback(received, cwd);
      } else if (done || Clock::now() >= peer.deadline) {
        ::close(peer.fd);  // garbage, too much, or too slow: dropped without an answer
      } else {
        still.push_back(std::move(peer));
      }
    }
    peers = std::move(still);

    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    while (fds[0].revents & POLLIN && peers.size() < SingleInstanceGuard::kMaxPeers) {
      const int peer = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (peer < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN) break;
        return;
      }
      if (!same_user(peer)) {
        ::close(peer);
        continue;
      }
      peers.push_back({peer, {}, deadline_from_now()});
    }
  }
}

}  // namespace

SingleInstanceGuard::Outcome SingleInstanceGuard::hand_over(const std::vector<std::string>& args) const {
  sockaddr_un addr;
  if (!fill_address(path_, addr)) return Outcome::kUnguarded;
  // A listener that does not answer may be busy for a moment: try again.
  const std::string message = encode(args);
  HandOver outcome = HandOver::kNoAnswer;
  for (int attempt = 0; attempt < kAttempts && outcome == HandOver::kNoAnswer; ++attempt) {
    if (attempt > 0) g_usleep(100 * 1000);
    outcome = try_hand_over(addr, message);
  }
  switch (outcome) {
    case HandOver::kDelivered: return Outcome::kHandedOver;
    case HandOver::kNoAnswer: return Outcome::kNoAnswer;
    case HandOver::kNobody: return Outcome::kNobody;
    case HandOver::kFailed: break;
  }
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
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
  runtime.spawn([server, cwd, callback = std::move(callback)] { listen_loop(server, cwd, callback); });
  return Outcome::kListening;
}

}  // namespace platform
