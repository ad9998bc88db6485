// Build tool: decodes a PNG into 8-bit RGBA and writes a C++ header that
// holds its width, height and pixels, so the program carries the decoded
// image and never reads the file at run time.
//   png_to_rgba <input.png> <output.h> <name prefix>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/desktop/image/png.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: png_to_rgba <input.png> <output.h> <prefix>\n");
    return 2;
  }
  const auto image = platform::load_png_file(argv[1]);
  if (!image) {
    std::fprintf(stderr, "png_to_rgba: %s: %s\n", argv[1], image.message().c_str());
    return 1;
  }
  const auto& pixels = image.value().pixels;
  const std::string prefix = argv[3];
  std::ofstream out(argv[2]);
  out << "// Generated from " << argv[1] << " at build time; do not edit.\n#pragma once\n\n"
      << "#include <cstdint>\n\nnamespace vormix::build {\n\n"
      << "inline constexpr int k" << prefix << "Width = " << image.value().width << ";\n"
      << "inline constexpr int k" << prefix << "Height = " << image.value().height << ";\n"
      << "inline constexpr std::uint8_t k" << prefix << "Rgba[" << pixels.size() << "] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) out << (i % 16 ? " " : "\n    ") << int(pixels[i]) << ",";
  out << "\n};\n\n}  // namespace vormix::build\n";
  return out ? 0 : 1;
}
