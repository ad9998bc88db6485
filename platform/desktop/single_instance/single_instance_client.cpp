#include "platform/desktop/single_instance/single_instance_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/desktop/single_instance/single_instance_socket.h"

namespace platform::single_instance {
namespace {

// A listener that does not answer may be busy for a moment.
constexpr auto kPauseBetweenAttempts = std::chrono::milliseconds(100);

enum class Try { kDelivered, kNobody, kNoAnswer, kFailed };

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

// One try at handing `message` to a listener at `addr`.
Try try_once(const sockaddr_un& addr, const std::string& message) {
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (client < 0) return Try::kFailed;
  Try outcome;
  if (::connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    // The listener of another user is not ours to talk to.
    const auto deadline = hand_over_deadline();
    if (!peer_is_this_user(client)) outcome = Try::kFailed;
    else if (send_all(client, message, deadline) && ::shutdown(client, SHUT_WR) == 0 && acknowledged(client, deadline))
      outcome = Try::kDelivered;
    else outcome = Try::kNoAnswer;
  } else if (errno == ENOENT || errno == ECONNREFUSED) {
    outcome = Try::kNobody;
  } else if (errno == EAGAIN) {
    outcome = Try::kNoAnswer;  // a listener whose backlog is full
  } else {
    outcome = Try::kFailed;
  }
  ::close(client);
  return outcome;
}

}  // namespace

HandOver hand_over(const std::filesystem::path& socket, const std::vector<std::string>& args) {
  sockaddr_un addr;
  if (!fill_address(socket, addr)) return HandOver::kCannotTry;
  const std::string message = encode(args);
  Try outcome = Try::kNoAnswer;
  for (int attempt = 0; attempt < kAttempts && outcome == Try::kNoAnswer; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kPauseBetweenAttempts);
    outcome = try_once(addr, message);
  }
  switch (outcome) {
    case Try::kDelivered: return HandOver::kHandedOver;
    case Try::kNoAnswer: return HandOver::kNoAnswer;
    case Try::kNobody: return HandOver::kNobody;
    case Try::kFailed: break;
  }
  return HandOver::kCannotTry;
}

}  // namespace platform::single_instance
