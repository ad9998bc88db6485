// The one PNG decoder and encoder (libpng), for data in memory and for files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/desktop/image/rgba_image.h"

namespace platform {

// Larger images are refused before any pixel memory is taken.
inline constexpr std::uint32_t kMaxImageSide = 4096;

bool is_png_data(std::string_view bytes);

// The failure is the decoder's message.
Result<RgbaImage> decode_png(std::string_view bytes);
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// Reads the whole file and decodes it; the failure names the file when it
// cannot be read.
Result<RgbaImage> load_png_file(const std::filesystem::path& file);

}  // namespace platform
