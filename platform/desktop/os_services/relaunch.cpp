/*
 * Starts a program as a new process, at once or when this one exits. relaunch_at_exit stores the
 * program and arguments in one shared, mutex-guarded request, and an atexit handler passes them to
 * spawn_program. Since it hangs on atexit, nothing is started when the process dies by a signal or
 * leaves through _exit.
 */
#include "platform/desktop/os_services/relaunch.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/core/private_files.h"

extern char** environ;

namespace platform {
namespace {

struct Request {
  std::mutex mutex;
  bool armed = false;
  bool registered = false;
  std::string program;
  std::vector<std::string> args;
};

Request& request() {
  static Request* r = new Request;  // outlives every static destructor
  return *r;
}

void relaunch_now() {
  Request& r = request();
  std::lock_guard lock(r.mutex);
  if (r.armed) spawn_program(r.program, r.args);
  r.armed = false;
}

}  // namespace

std::string executable_path_from_link(const std::string& link_text) {
  static const std::string kDeleted = " (deleted)";
  // Strictly longer, so a text that is only the marker is returned whole and the path is never cut
  // to nothing.
  if (link_text.size() > kDeleted.size() &&
      link_text.compare(link_text.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    return link_text.substr(0, link_text.size() - kDeleted.size());
  return link_text;
}

std::string current_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : executable_path_from_link(exe.string());
}

int spawn_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawn wants char* but does not write to the strings; the pointers stay good because args
  // outlives the call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sockets, pipes and the display connection of this process are not the
  // new one's business.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  // The new process starts as this one did, with the user's file mask (it
  // makes its own files private again itself).
  const mode_t own = ::umask(user_file_mask());
  // The path is used as given, without a search of PATH. Failure comes back as the return value,
  // not in errno.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::umask(own);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void relaunch_at_exit(std::string program, std::vector<std::string> args) {
  Request& r = request();
  std::lock_guard lock(r.mutex);
  r.program = std::move(program);
  r.args = std::move(args);
  r.armed = true;
  // atexit would run the handler once per registration, so a repeated request only swaps the
  // stored program and arguments.
  if (!r.registered) {
    r.registered = true;
    std::atexit(&relaunch_now);
  }
}

}  // namespace platform
