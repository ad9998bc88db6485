// The image data an icns element may hold: PNG, decoded by the platform's
// decoder, or JPEG 2000, recognised but not decoded.
#pragma once

#include <string_view>

#include "platform/core/result.h"
#include "platform/desktop/image/png.h"
#include "platform/desktop/image/rgba_image.h"

namespace vormix {

bool is_jpeg2000_data(std::string_view bytes);

// Decodes an icon element's image; the error is the decoder's message.
platform::Result<platform::RgbaImage> decode_icon_image(std::string_view bytes);

}  // namespace vormix
