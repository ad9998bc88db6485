// The icon of a freedesktop desktop entry (an application of this system):
// its "Icon" key names a themed icon or an absolute image file, rendered at
// 64 px into the same per-user icon cache as the bundles' icons.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vormix {

inline constexpr int kDesktopIconSize = 64;
// A desktop entry, and an image an entry names, larger than these are not read.
inline constexpr std::size_t kMaxDesktopEntryBytes = 1u << 20;
inline constexpr std::size_t kMaxIconImageBytes = 8u << 20;

bool is_desktop_entry_path(const std::string& path);

// The "Icon" value of the entry's "Desktop Entry" group; nothing when the
// file is not a readable desktop entry or has no icon.
std::optional<std::string> desktop_entry_icon_name(const std::filesystem::path& entry);

// Finds or makes `cached` (a PNG) from the entry's icon; false when the
// entry names no icon that can be had.
bool cache_desktop_entry_icon(const std::filesystem::path& entry, const std::filesystem::path& cached);

}  // namespace vormix
