#include "platform/desktop/app/engine_processes.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

namespace platform {

namespace {

// What follows the command name in /proc/<pid>/stat: "<state> <ppid> ...".
// The name is in parentheses and may itself hold spaces or parentheses.
struct StatLine {
  std::string name;
  char state = 0;
  pid_t parent = 0;
};

bool read_stat(pid_t pid, StatLine& out) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;  // ended meanwhile
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.name = line.substr(open + 1, close - open - 1);
  long parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &out.state, &parent) != 2) return false;
  out.parent = static_cast<pid_t>(parent);
  return true;
}

// The command name is cut to 15 bytes ("WebKitNetworkPr"): the prefix names them all.
bool is_engine_process(const std::string& name) {
  return name.rfind("WebKit", 0) == 0 || name == "bwrap";
}

}  // namespace

std::vector<pid_t> engine_child_processes() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    const auto pid = static_cast<pid_t>(std::stol(entry->d_name));
    StatLine stat;
    if (!read_stat(pid, stat) || stat.parent != self || stat.state == 'Z') continue;
    if (is_engine_process(stat.name)) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace platform
