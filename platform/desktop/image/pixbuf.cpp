/*
 * Copies the image's pixels into a GBytes and wraps that in a pixbuf, so the result outlives the
 * image.
 */
#include "platform/desktop/image/pixbuf.h"

namespace platform {

GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image) {
  if (image.empty()) return nullptr;
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                                image.width * 4);
  // The pixbuf holds its own reference.
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace platform
