// An image as straight 8-bit RGBA pixels, rows top to bottom.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  bool empty() const { return width == 0 || height == 0; }
};

// Reads the whole file and decodes it (PNG and the other formats gdk-pixbuf
// knows). On failure returns false and puts the cause in `error`.
bool load_rgba_image(const std::filesystem::path& file, RgbaImage& out, std::string& error);

// A new pixbuf holding a copy of `image` (caller owns the reference).
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image);

}  // namespace platform
