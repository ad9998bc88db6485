/*
 * Turns a desktop entry into a PNG in the icon cache. The entry is parsed as a GLib key file, its
 * icon value is drawn from an image file or an icon theme, and the bytes go to the atomic writer.
 * A step that yields nothing ends the chain before `cached` is touched.
 */
#include "src/utilities/desktop_entry_icon.h"

#include <glib.h>

#include <array>
#include <memory>
#include <system_error>

#include "platform/desktop/icon_theme/icon_theme.h"
#include "src/utilities/app_icons.h"
#include "platform/core/small_file.h"

namespace vormix {
namespace {

namespace fs = std::filesystem;

bool ends_with(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "Icon=firefox.png" is an old way of naming the themed icon "firefox".
std::string without_image_extension(std::string name) {
  // At most one ending is dropped, and case counts: "a.svg.png" gives "a.svg", while "a.PNG" stays
  // whole.
  for (std::string_view extension : std::array<std::string_view, 3>{".png", ".svg", ".xpm"})
    if (ends_with(name, extension)) return name.substr(0, name.size() - extension.size());
  return name;
}

}  // namespace

bool is_desktop_entry_path(const std::string& path) {
  // A NUL would end the name early when the file is opened, so the ending tested here would not be
  // that of the file read.
  return ends_with(path, ".desktop") && path.find('\0') == std::string::npos;
}

std::optional<std::string> desktop_entry_icon_name(const fs::path& entry) {
  std::error_code ec;
  if (!fs::is_regular_file(entry, ec)) return std::nullopt;  // never a FIFO or a device
  const auto text = platform::read_small_file(entry, kMaxDesktopEntryBytes);
  if (!text) return std::nullopt;
  // The smart pointer frees the key file on every return below.
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_data(keys.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr))
    return std::nullopt;
  gchar* icon = g_key_file_get_string(keys.get(), "Desktop Entry", "Icon", nullptr);
  if (!icon) return std::nullopt;
  std::string name(icon);
  g_free(icon);
  // cache_desktop_entry_icon calls front() on the name, which needs at least one character.
  if (name.empty()) return std::nullopt;
  return name;
}

bool cache_desktop_entry_icon(const fs::path& entry, const fs::path& cached) {
  const auto icon = desktop_entry_icon_name(entry);
  if (!icon) return false;
  // Only what the entry names is read: an absolute image file, or an icon
  // of the icon themes.
  const auto png = icon->front() == '/'
                       ? platform::image_file_png(*icon, kDesktopIconSize, kMaxIconImageBytes)
                       : platform::themed_icon_png(without_image_extension(*icon), kDesktopIconSize);
  return png && write_file_atomically(cached, *png).ok();
}

}  // namespace vormix
