/*
 * Turns a command name into the path of an executable regular file, or nullopt. A bare name is
 * tried beside the running program and then in PATH order, and the first hit wins.
 */
#include "platform/data/shell_bridge/program_locator.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace platform {
namespace {

// The regular-file test comes first because a directory can pass X_OK too; with the error code, a
// missing path gives false, not an exception.
bool executable_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> locate_program(const std::string& cmd) {
  if (cmd.empty() || cmd.find('\0') != std::string::npos) return std::nullopt;
  if (cmd.front() == '/') return executable_file(cmd) ? std::optional(cmd) : std::nullopt;
  if (cmd.find('/') != std::string::npos) return std::nullopt;

  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto beside = self.parent_path() / cmd;
    if (executable_file(beside)) return beside.string();
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty() || dir.front() != '/') continue;  // never the working directory
    auto candidate = std::filesystem::path(dir) / cmd;
    if (executable_file(candidate)) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace platform
