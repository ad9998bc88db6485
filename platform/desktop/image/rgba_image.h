// An image as straight 8-bit RGBA pixels, rows top to bottom: what the PNG
// decoder gives, what windows, the tray and the icon conversion take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  bool empty() const { return width == 0 || height == 0; }
  std::size_t byte_size() const { return static_cast<std::size_t>(width) * height * 4; }
};

}  // namespace platform
