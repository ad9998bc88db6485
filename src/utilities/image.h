// Decoding and encoding of icon images. PNG goes through libpng; JPEG 2000
// data, which icns elements may also hold, is recognised but not decoded.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace vormix {

// Larger images are refused before any pixel memory is taken.
inline constexpr std::uint32_t kMaxImageSide = 4096;

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

bool is_png_data(std::string_view bytes);
bool is_jpeg2000_data(std::string_view bytes);

// Decodes an icon element's image; the error is the decoder's message.
platform::Result<Image> decode_icon_image(std::string_view bytes);
platform::Result<Image> decode_png(std::string_view bytes);
platform::Result<std::vector<std::uint8_t>> encode_png(const Image& image);

}  // namespace vormix
