// Fuzz entry: icns icon families and the images inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "src/utilities/app_icons.h"
#include "src/utilities/icns.h"
#include "src/utilities/image.h"

namespace {

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NullBuffer null_buffer;
  std::ostream quiet(&null_buffer);
  const auto png = vormix::convert_icns_data_to_png(bytes, quiet);
  // What the conversion writes must itself be a PNG that decodes.
  if (png && !platform::decode_png(std::string_view(reinterpret_cast<const char*>(png.value().data()), png.value().size())))
    std::abort();
  // Every element's image, not only the chosen one, and the data read as a
  // bare image.
  if (const auto family = vormix::parse_icon_family(bytes)) {
    for (const auto& element : family.value().elements)
      (void)vormix::decode_icon_image(
          std::string_view(reinterpret_cast<const char*>(element.data.data()), element.data.size()));
  }
  (void)vormix::decode_icon_image(bytes);
  return 0;
}
