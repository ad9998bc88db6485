/*
 * Answers two separate questions about a path: is it a desktop entry, and does its folder belong
 * to the applications folders. Folders are compared in canonical form on both sides, and the list
 * is rebuilt on each call, so a folder created later counts.
 */
#include "platform/data/shell_bridge/trusted_desktop_entries.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

struct GObjectDeleter {
  void operator()(gpointer o) const { g_object_unref(o); }
};

fs::path canonical_or_empty(const fs::path& path) {
  std::error_code error;
  auto canonical = fs::canonical(path, error);
  return error ? fs::path() : canonical;
}

std::vector<fs::path> applications_folders() {
  std::vector<fs::path> folders;
  auto add = [&](const char* data_dir) {
    if (!data_dir || data_dir[0] != '/') return;  // relative entries are not honoured
    if (auto folder = canonical_or_empty(fs::path(data_dir) / "applications"); !folder.empty())
      folders.push_back(folder);
  };
  add(g_get_user_data_dir());
  for (const char* const* dir = g_get_system_data_dirs(); dir && *dir; ++dir) add(*dir);
  return folders;
}

// Compares whole path components, so "/usr/share/applications2" does not count as inside
// "/usr/share/applications"; equal paths do.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

bool is_desktop_entry(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  // The suffix has 8 characters; the size test keeps the pointer from starting before a shorter
  // name.
  if (name.size() >= 8 && g_ascii_strcasecmp(name.c_str() + name.size() - 8, ".desktop") == 0) return true;
  std::unique_ptr<GFile, GObjectDeleter> file(g_file_new_for_path(path.c_str()));
  // Other names are judged by content type; a file that cannot be queried has no info and counts
  // as no desktop entry.
  std::unique_ptr<GFileInfo, GObjectDeleter> info(g_file_query_info(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  return type && g_content_type_is_a(type, "application/x-desktop");
}

bool in_applications_folder(const std::string& path) {
  const fs::path folder = canonical_or_empty(fs::path(path).parent_path());
  if (folder.empty()) return false;
  for (const auto& applications : applications_folders()) {
    if (lies_within(folder, applications)) return true;
  }
  return false;
}

}  // namespace platform
