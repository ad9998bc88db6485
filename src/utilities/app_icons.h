// Application icons for the pages (the command macos_app_icon): a bundle's
// icns icon turned into a PNG in a per-user cache folder. The folder is the
// only cache; nothing stays in memory between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/result.h"

namespace vormix {

inline constexpr const char* kProductFolderName = "Vormix";
inline constexpr const char* kIconCacheFolderName = "local-app-icons";
inline constexpr const char* kGenericIconFileName = "generic-application-icon.png";

// The bundle's file name without its last extension, in Unicode lower case,
// spaces as "_", plus ".png": "Foo Bar.app" gives "foo_bar.png". Empty when
// the path has no final name component.
std::string cached_icon_file_name(const std::string& app_path);

// <user caches folder>/Vormix/local-app-icons
std::filesystem::path icon_cache_dir(const platform::PathService& paths);

// Writes `bytes` to a fresh temporary file beside `target` and renames it
// into place: the file appears complete or not at all.
platform::Status write_file_atomically(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes);

// Reads the icns file, takes its first accepted element and writes it as a
// PNG. A decoding failure prints the decoder's message as one line on
// standard output. The PNG appears complete or not at all.
platform::Status convert_icns_to_png(const std::filesystem::path& icns, const std::filesystem::path& png);

// The in-memory part of the conversion: icns bytes to PNG bytes. Decoder
// messages go to `log`.
platform::Result<std::vector<std::uint8_t>> convert_icns_data_to_png(std::string_view icns, std::ostream& log);

// Finds or makes the PNG for the bundle (or the desktop entry) at `app_path`
// and returns its path, or the generic icon's path. Empty when the path has no final name
// component or the cache folder cannot be had.
std::string get_macos_app_icon(const std::string& app_path, const platform::PathService& paths);
// The same with the generic icon's source named by the caller.
std::string get_macos_app_icon(const std::string& app_path, const platform::PathService& paths,
                               const std::filesystem::path& generic_icon_source);

}  // namespace vormix
