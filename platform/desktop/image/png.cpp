/*
 * Converts between PNG bytes and RGBA pixels through libpng's simplified API, where one png_image
 * carries size, format and error text through an operation. Files are read whole and take the same
 * path as data in memory. Decoding reads the header first and the pixels second, so the dimensions
 * are checked before the pixel buffer is sized.
 */
#include "platform/desktop/image/png.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

std::string message_of(const png_image& image, const char* fallback) {
  return image.message[0] ? std::string(image.message) : std::string(fallback);
}

}  // namespace

// substr stops at the end of the data, so input shorter than eight bytes compares unequal.
bool is_png_data(std::string_view bytes) { return bytes.substr(0, kPngSignature.size()) == kPngSignature; }

Result<RgbaImage> decode_png(std::string_view bytes) {
  using R = Result<RgbaImage>;
  png_image png;
  // libpng needs the struct zeroed and its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return R::failure(message_of(png, "PNG data cannot be read"));
  if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide || png.height > kMaxImageSide) {
    // A begun read holds decoder state, which has to be freed when finish_read is not reached.
    png_image_free(&png);
    return R::failure("PNG image size out of range");
  }
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  // Four bytes per pixel in this format: a 2 x 3 image takes 24.
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    std::string error = message_of(png, "PNG data cannot be decoded");
    png_image_free(&png);
    return R::failure(std::move(error));
  }
  return R::success(std::move(image));
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  using R = Result<std::vector<std::uint8_t>>;
  // The encoder is given no buffer length, so a pixel vector shorter than width * height * 4 would
  // be read past its end.
  if (image.width <= 0 || image.height <= 0 || static_cast<std::uint32_t>(image.width) > kMaxImageSide ||
      static_cast<std::uint32_t>(image.height) > kMaxImageSide || image.pixels.size() != image.byte_size())
    return R::failure("image size out of range");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest size the encoder can produce.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
    return R::failure(message_of(png, "PNG cannot be encoded"));
  // The writer has lowered `size` to the bytes produced.
  out.resize(size);
  return R::success(std::move(out));
}

Result<RgbaImage> load_png_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Result<RgbaImage>::failure("cannot open " + file.string() + ": " + std::strerror(errno));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Result<RgbaImage>::failure("cannot read " + file.string());
  return decode_png(bytes);
}

}  // namespace platform
