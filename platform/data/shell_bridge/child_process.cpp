/*
 * Runs a program, streams its two outputs to callbacks and reports how it ended. The constructor
 * keeps the read ends of two pipes, pump() drains them until both close and then waits, and the
 * destructor releases whatever is left, with reaped_ telling it whether the child still has to be
 * waited for. LineSplitter turns a stream of chunks into lines and needs finish() after the last
 * one.
 */
#include "platform/data/shell_bridge/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Owns the spawn attributes and file actions of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

ChildExit exit_of(int status) {
  ChildExit e;
  if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

}  // namespace

ChildProcess::ChildProcess(const ScopedProgram& program) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw ShellBridgeError(std::string("pipe: ") + strerror(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw ShellBridgeError(std::string("pipe: ") + strerror(errno));
  }
  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&s.actions, err[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  // The child starts with default signal handling and an empty mask, whatever
  // this process ignores or blocks (SIGPIPE above all).
  sigset_t defaults, empty;
  sigfillset(&defaults);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  posix_spawnattr_setsigmask(&s.attr, &empty);
  // The signal set and mask stored above take effect only with these flags.
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const auto& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, program.path.c_str(), &s.actions, &s.attr, argv.data(), environ);
  // The child has its own copies; while a write end stayed open here, pump() would never see end
  // of file.
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    throw ShellBridgeError("cannot start " + program.path + ": " + strerror(rc));
  }
  out_ = out[0];
  err_ = err[0];
}

ChildProcess::~ChildProcess() {
  // Closing the read ends first keeps a child blocked on a full pipe from stalling the wait below:
  // its write fails instead.
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  if (!reaped_ && pid_ > 0) {
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

ChildExit ChildProcess::pump(const ChunkSink& on_stdout, const ChunkSink& on_stderr) {
  char buffer[65536];
  while (out_ >= 0 || err_ >= 0) {
    // Both pipes are polled together because a child blocked on a full one would never finish the
    // other. poll skips an entry whose descriptor is -1, which is how a closed pipe drops out.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out_ : err_) = -1;
        continue;
      }
      (i == 0 ? on_stdout : on_stderr)(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      // The status cannot be had, so neither code nor signal is set, and the destructor must not
      // wait again.
      reaped_ = true;
      return {};
    }
  }
  reaped_ = true;
  return exit_of(status);
}

void LineSplitter::feed(std::string_view chunk) {
  while (!chunk.empty()) {
    auto nl = chunk.find('\n');
    std::string_view piece = chunk.substr(0, nl);
    pending_.append(piece);
    chunk.remove_prefix(nl == std::string_view::npos ? chunk.size() : nl + 1);
    // Strictly greater, so text of exactly the limit stays pending and is not cut.
    while (pending_.size() > kMaxLineBytes) {
      on_line_(pending_.substr(0, kMaxLineBytes));
      pending_.erase(0, kMaxLineBytes);
    }
    if (nl != std::string_view::npos) {
      // Tested on pending_, not on the chunk, because "\r\n" may be split: "ab\r" then "\ncd"
      // yields "ab" and leaves "cd" pending.
      if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
      on_line_(std::move(pending_));
      pending_.clear();
    }
  }
}

void LineSplitter::finish() {
  if (!pending_.empty()) on_line_(std::move(pending_));
  pending_.clear();
}

}  // namespace platform
