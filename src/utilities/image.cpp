#include "src/utilities/image.h"

namespace vormix {
namespace {

// A JP2 file starts with its signature box; a bare codestream with SOC + SIZ.
constexpr std::string_view kJp2Signature("\0\0\0\x0cjP  \r\n\x87\n", 12);
constexpr std::string_view kJ2kCodestream("\xff\x4f\xff\x51", 4);

}  // namespace

bool is_jpeg2000_data(std::string_view bytes) {
  return bytes.substr(0, kJp2Signature.size()) == kJp2Signature ||
         bytes.substr(0, kJ2kCodestream.size()) == kJ2kCodestream;
}

platform::Result<platform::RgbaImage> decode_icon_image(std::string_view bytes) {
  using Result = platform::Result<platform::RgbaImage>;
  if (platform::is_png_data(bytes)) return platform::decode_png(bytes);
  if (is_jpeg2000_data(bytes)) return Result::failure("JPEG 2000 image data is not supported by this decoder");
  return Result::failure("unknown image data: neither PNG nor JPEG 2000");
}

}  // namespace vormix
