#include "platform/desktop/icon_theme/icon_theme.h"

#include <gtk/gtk.h>

#include <memory>
#include <system_error>

namespace platform {
namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

std::optional<std::vector<std::uint8_t>> png_of(GdkPixbuf* pixbuf) {
  if (!pixbuf) return std::nullopt;
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &error, nullptr)) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(buffer),
                                  reinterpret_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return bytes;
}

bool usable_name(const std::string& name) {
  return !name.empty() && name.size() < 256 && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> themed_icon_png(const std::string& name, int size) {
  if (!usable_name(name) || size <= 0) return std::nullopt;
  // A theme object of this thread's own: the screen's shared one belongs to
  // the main thread. Without a screen it reads the default theme and its
  // fallbacks from the XDG data folders; kept, it reads their indexes once
  // and looks again only when a folder changed.
  thread_local std::unique_ptr<GtkIconTheme, Unref> theme(gtk_icon_theme_new());
  GError* error = nullptr;
  Pixbuf pixbuf(gtk_icon_theme_load_icon(theme.get(), name.c_str(), size,
                                         GTK_ICON_LOOKUP_FORCE_SIZE, &error));
  if (error) g_error_free(error);
  return png_of(pixbuf.get());
}

std::optional<std::vector<std::uint8_t>> image_file_png(const std::filesystem::path& file, int size,
                                                        std::uintmax_t max_bytes) {
  std::error_code ec;
  if (size <= 0 || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const auto bytes = std::filesystem::file_size(file, ec);
  if (ec || bytes > max_bytes) return std::nullopt;
  GError* error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file_at_scale(file.c_str(), size, size, TRUE, &error));
  if (error) g_error_free(error);
  return png_of(pixbuf.get());
}

}  // namespace platform
