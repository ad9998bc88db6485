#include "src/utilities/image.h"

#include <png.h>

#include <cstring>

namespace vormix {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
// A JP2 file starts with its signature box; a bare codestream with SOC + SIZ.
constexpr std::string_view kJp2Signature("\0\0\0\x0cjP  \r\n\x87\n", 12);
constexpr std::string_view kJ2kCodestream("\xff\x4f\xff\x51", 4);

std::string message_of(const png_image& image, const char* fallback) {
  return image.message[0] ? std::string(image.message) : std::string(fallback);
}

}  // namespace

bool is_png_data(std::string_view bytes) { return bytes.substr(0, kPngSignature.size()) == kPngSignature; }

bool is_jpeg2000_data(std::string_view bytes) {
  return bytes.substr(0, kJp2Signature.size()) == kJp2Signature ||
         bytes.substr(0, kJ2kCodestream.size()) == kJ2kCodestream;
}

platform::Result<Image> decode_icon_image(std::string_view bytes) {
  if (is_png_data(bytes)) return decode_png(bytes);
  if (is_jpeg2000_data(bytes))
    return platform::Result<Image>::failure("JPEG 2000 image data is not supported by this decoder");
  return platform::Result<Image>::failure("unknown image data: neither PNG nor JPEG 2000");
}

platform::Result<Image> decode_png(std::string_view bytes) {
  using Result = platform::Result<Image>;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return Result::failure(message_of(png, "PNG data cannot be read"));
  if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide || png.height > kMaxImageSide) {
    png_image_free(&png);
    return Result::failure("PNG image size out of range");
  }
  png.format = PNG_FORMAT_RGBA;
  Image image;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string error = message_of(png, "PNG data cannot be decoded");
    png_image_free(&png);
    return Result::failure(std::move(error));
  }
  return Result::success(std::move(image));
}

platform::Result<std::vector<std::uint8_t>> encode_png(const Image& image) {
  using Result = platform::Result<std::vector<std::uint8_t>>;
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return Result::failure("image size out of range");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest size the encoder can produce.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    return Result::failure(message_of(png, "PNG cannot be encoded"));
  out.resize(size);
  return Result::success(std::move(out));
}

}  // namespace vormix
