#include "platform/desktop/single_instance/single_instance_guard.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/core/runtime/async_runtime.h"
#include "platform/desktop/single_instance/single_instance_client.h"
#include "platform/desktop/single_instance/single_instance_socket.h"

namespace platform {
namespace {

using single_instance::Clock;
using single_instance::ms_until;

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

// Held while a launch looks for a listener and, finding none, takes the
// socket's place: two first launches at once would otherwise both find
// nobody and both listen (or one would unlink the other's socket). An flock
// on a file beside the socket, dropped with its descriptor even when the
// process dies. A lock file that is not this user's own (the shared temp
// directory) is not waited for, and no launch waits longer than a hand-over
// may take: past that it goes on unlocked, as it would without the lock.
class PlaceLock {
 public:
  explicit PlaceLock(const std::filesystem::path& socket) {
    fd_ = ::open((socket.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st{};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode))) release();
    const auto deadline = Clock::now() + kLongestWait;
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
        release();
        return;
      }
      std::this_thread::sleep_for(kPoll);
    }
  }
  ~PlaceLock() { release(); }
  PlaceLock(const PlaceLock&) = delete;
  PlaceLock& operator=(const PlaceLock&) = delete;

 private:
  static constexpr auto kLongestWait = std::chrono::milliseconds(
      single_instance::kAttempts * single_instance::kHandOverDeadlineMs + 1000);
  static constexpr auto kPoll = std::chrono::milliseconds(5);

  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(std::string identifier) : path_(socket_path_for(identifier)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  // Give the name up so the next launch starts as the first instance. The
  // listener task keeps its descriptor; the process is ending anyway.
  if (listen_fd_ >= 0) ::unlink(path_.c_str());
}

std::filesystem::path SingleInstanceGuard::socket_path_for(const std::string& identifier) {
  return single_instance::socket_path_for(identifier);
}

std::string SingleInstanceGuard::encode(const std::vector<std::string>& args) { return single_instance::encode(args); }

bool SingleInstanceGuard::decode(const std::string& bytes, std::vector<std::string>& args) {
  return single_instance::decode(bytes, args);
}

namespace {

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
      if (peer.bytes.size() > single_instance::kMaxMessageBytes) return complete = false, true;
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
      if (!single_instance::peer_is_this_user(peer)) {
        ::close(peer);
        continue;
      }
      peers.push_back({peer, {}, single_instance::hand_over_deadline()});
    }
  }
}

}  // namespace

SingleInstanceGuard::Outcome SingleInstanceGuard::hand_over(const std::vector<std::string>& args) const {
  switch (single_instance::hand_over(path_, args)) {
    case single_instance::HandOver::kHandedOver: return Outcome::kHandedOver;
    case single_instance::HandOver::kNoAnswer: return Outcome::kNoAnswer;
    case single_instance::HandOver::kNobody: return Outcome::kNobody;
    case single_instance::HandOver::kCannotTry: break;
  }
  return Outcome::kUnguarded;
}

SingleInstanceGuard::Outcome SingleInstanceGuard::start(const std::vector<std::string>& args,
                                                        AsyncRuntime& runtime, Callback callback) {
  sockaddr_un addr;
  if (!single_instance::fill_address(path_, addr)) return Outcome::kUnguarded;

  const PlaceLock lock(path_);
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
