// The desktop entries of the XDG data folders, read the way a menu reads
// them, with a small reader of our own: a search runs for every character
// the user types, and building the desktop's full application records for
// every entry would cost it more than the search itself.
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "tools/mdfind/sources.h"

namespace mdfind {
namespace {

namespace fs = std::filesystem;

// Larger files are no desktop entries anyone wrote by hand.
constexpr std::uintmax_t kMaxEntryBytes = 1u << 20;

}  // namespace

std::vector<fs::path> application_folders() {
  std::vector<fs::path> folders;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home && *data_home == '/')
    folders.push_back(fs::path(data_home) / "applications");
  else if (home && *home == '/')
    folders.push_back(fs::path(home) / ".local" / "share" / "applications");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(list, dir, ':');)
    if (!dir.empty() && dir.front() == '/') folders.push_back(fs::path(dir) / "applications");
  return folders;
}

namespace {

// "\s", "\n", "\t", "\r" and "\\" of a desktop entry's values.
std::string unescaped(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return out;
}

// The keys of the "Desktop Entry" group (the first group of the file).
std::map<std::string, std::string> entry_group(const fs::path& file) {
  std::map<std::string, std::string> keys;
  struct stat info;
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uintmax_t>(info.st_size) > kMaxEntryBytes)
    return keys;
  std::ifstream in(file, std::ios::binary);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (inside) break;
      inside = line == "[Desktop Entry]";
      if (!inside) break;  // the entry's group comes first, or it is no entry
      continue;
    }
    const size_t eq = line.find('=');
    if (!inside || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t start = eq + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    keys.emplace(key, unescaped(line.substr(start)));  // the first of a repeated key counts
  }
  return keys;
}

// The folders a program's look-up depends on: those of PATH (the one the
// search uses when PATH is unset) or the program's own, given with a "/".
void watch_program_folders(const std::string& program, std::set<fs::path>& watched) {
  if (program.find('/') != std::string::npos) {
    const fs::path parent = fs::path(program).parent_path();
    watched.insert(parent.empty() ? fs::path(".") : parent);
    return;
  }
  const char* path = std::getenv("PATH");
  std::stringstream list(path ? path : "/bin:/usr/bin:.");
  for (std::string dir; std::getline(list, dir, ':');) watched.insert(dir.empty() ? fs::path(".") : fs::path(dir));
}

// Found in PATH (or an absolute executable), as the desktop requires of an
// entry's TryExec and Exec programs; one look-up per program.
bool program_exists(const std::string& program, std::map<std::string, bool>& known, std::set<fs::path>& watched) {
  if (program.empty()) return false;
  if (auto it = known.find(program); it != known.end()) return it->second;
  watch_program_folders(program, watched);
  gchar* found = g_find_program_in_path(program.c_str());
  const bool exists = found != nullptr;
  g_free(found);
  known.emplace(program, exists);
  return exists;
}

std::string exec_program(const std::string& exec) {
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr) || argc == 0) {
    g_strfreev(argv);
    return {};
  }
  std::string program = argv[0];
  g_strfreev(argv);
  return program;
}

// Name[ll_CC], Name[ll] ... in the order of the user's languages, then Name.
std::string localized_name(const std::map<std::string, std::string>& keys) {
  for (const gchar* const* language = g_get_language_names(); *language; ++language) {
    const std::string code = *language;
    if (code == "C") break;
    if (auto it = keys.find("Name[" + code + "]"); it != keys.end() && !it->second.empty()) return it->second;
  }
  auto it = keys.find("Name");
  return it == keys.end() ? std::string() : it->second;
}

bool is_true(const std::map<std::string, std::string>& keys, const char* key) {
  auto it = keys.find(key);
  return it != keys.end() && it->second == "true";
}

// The desktop-file id: the path below the applications folder, "/" as "-".
std::string desktop_file_id(const fs::path& folder, const fs::path& file) {
  const std::string& base = folder.native();
  std::string id = file.native().substr(std::min(file.native().size(), base.size() + 1));
  std::replace(id.begin(), id.end(), '/', '-');
  return id;
}

}  // namespace

DesktopScan scan_desktop_entries() {
  DesktopScan scan;
  std::vector<Item>& found = scan.items;
  std::set<fs::path> watched;
  std::set<std::string> seen_ids;  // an id of an earlier folder hides the same id later
  std::map<std::string, bool> programs;
  for (const fs::path& folder : application_folders()) {
    watched.insert(folder);  // a folder made later is a change too
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    std::vector<fs::path> files;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) watched.insert(it->path());
      if (it->path().extension() == ".desktop") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    for (const fs::path& file : files) {
      if (!seen_ids.insert(desktop_file_id(folder, file)).second) continue;
      const auto keys = entry_group(file);
      auto type = keys.find("Type");
      if (type == keys.end() || type->second != "Application") continue;
      if (is_true(keys, "Hidden") || is_true(keys, "NoDisplay")) continue;
      auto try_exec = keys.find("TryExec");
      if (try_exec != keys.end() && !try_exec->second.empty() && !program_exists(try_exec->second, programs, watched)) continue;
      auto exec = keys.find("Exec");
      if (exec == keys.end() ? !is_true(keys, "DBusActivatable")
                             : !program_exists(exec_program(exec->second), programs, watched))
        continue;
      const std::string name = localized_name(keys);
      const std::string path = file.string();
      if (name.empty() || path.find('\n') != std::string::npos) continue;
      found.push_back({path, name, kDesktopEntryContentType});
    }
  }
  std::sort(found.begin(), found.end(), [](const Item& a, const Item& b) { return a.path < b.path; });
  scan.watched.assign(watched.begin(), watched.end());
  return scan;
}

}  // namespace mdfind
