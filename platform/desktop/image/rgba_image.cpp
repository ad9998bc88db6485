/*
 * Decodes an image file of a format gdk-pixbuf knows into packed RGBA, and turns such pixels back
 * into a pixbuf. The file is read whole and pushed through a pixbuf loader, which owns the decoded
 * pixbuf and so is released last. `out` is written only after decoding has succeeded.
 */
#include "platform/desktop/image/rgba_image.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

bool load_rgba_image(const std::filesystem::path& file, RgbaImage& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + file.string();
    return false;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* gerror = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &gerror);
  // A loader must be closed before its last reference goes, even after a failed write. That close
  // gets no error slot, because `gerror` already holds the first error and must not be set twice.
  ok = gdk_pixbuf_loader_close(loader, ok ? &gerror : nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    error = gerror ? gerror->message : "not a decodable image";
    if (gerror) g_error_free(gerror);
    g_object_unref(loader);
    return false;
  }
  // Both branches give a reference of our own, so one unref below fits either; added alpha is
  // fully opaque.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  out.width = gdk_pixbuf_get_width(rgba);
  out.height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* src = gdk_pixbuf_read_pixels(rgba);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  // Source rows start `stride` bytes apart and may be padded, so each is copied separately.
  for (int y = 0; y < out.height; ++y)
    std::memcpy(&out.pixels[static_cast<std::size_t>(y) * out.width * 4], src + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(out.width) * 4);
  g_object_unref(rgba);
  g_object_unref(loader);
  return true;
}

GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image) {
  if (image.empty()) return nullptr;
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                                image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace platform
