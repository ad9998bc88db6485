// Finding or making a bundle's cached PNG icon.
#include "src/utilities/app_icons.h"

#include <sys/stat.h>

#include <iostream>
#include <system_error>

#include "platform/data/plist/plist.h"
#include "src/utilities/desktop_entry_icon.h"
#include "src/utilities/generic_icon.h"

namespace vormix {
namespace {

namespace fs = std::filesystem;

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Creates one folder level when no directory stands there yet.
bool ensure_directory(const fs::path& dir, mode_t mode) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  return ::mkdir(dir.c_str(), mode) == 0 || fs::is_directory(dir, ec);
}

// The icon folder, created one level at a time. The user's caches folder
// itself is created only when missing (a fresh Linux account may not have
// one yet), with the private mode the XDG rules ask for.
bool ensure_icon_cache_dir(const platform::PathService& paths) {
  const fs::path cache_root = paths.user_cache_dir();
  const fs::path product = cache_root / kProductFolderName;
  return !cache_root.empty() && ensure_directory(cache_root, 0700) && ensure_directory(product, 0755) &&
         ensure_directory(product / kIconCacheFolderName, 0755);
}

// CFBundleIconFile names a file inside the bundle's Resources folder; a
// name that climbs out of it or is absolute names nothing.
bool stays_inside(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  const fs::path path(name);
  if (path.is_absolute()) return false;
  for (const fs::path& part : path)
    if (part == "..") return false;
  return true;
}

std::string icon_file_name(std::string value) {
  if (value.find(".icns") == std::string::npos) value += ".icns";
  return value;
}

}  // namespace

std::string get_macos_app_icon(const std::string& app_path, const platform::PathService& paths) {
  return get_macos_app_icon(app_path, paths, generic_application_icon_source());
}

std::string get_macos_app_icon(const std::string& app_path, const platform::PathService& paths,
                               const fs::path& generic_icon_source) {
  const std::string cached_name = cached_icon_file_name(app_path);
  if (cached_name.empty() || !ensure_icon_cache_dir(paths)) return {};
  const fs::path cache_dir = icon_cache_dir(paths);
  const fs::path generic = cache_dir / kGenericIconFileName;

  if (!file_exists(generic) && !convert_icns_to_png(generic_icon_source, generic).ok())
    std::cout << "Error while adding generic icon" << std::endl;

  // A desktop entry's cached icon is made from the icon that it names.
  if (is_desktop_entry_path(app_path)) {
    const fs::path cached = cache_dir / cached_name;
    if (file_exists(cached) || cache_desktop_entry_icon(app_path, cached)) return cached.string();
    return generic.string();
  }

  const fs::path contents = fs::path(app_path) / "Contents";
  const auto plist = platform::read_plist(contents / "Info.plist");
  if (!plist || !stays_inside(plist->CFBundleIconFile)) return generic.string();

  const fs::path icns = contents / "Resources" / icon_file_name(plist->CFBundleIconFile);
  if (!file_exists(icns)) return generic.string();

  // A cached PNG is reused as it stands, whatever its age.
  const fs::path cached = cache_dir / cached_name;
  if (file_exists(cached)) return cached.string();
  return convert_icns_to_png(icns, cached).ok() ? cached.string() : generic.string();
}

}  // namespace vormix
