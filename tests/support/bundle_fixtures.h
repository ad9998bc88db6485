// Fixture bundles, icon families and images built on the fly.
#pragma once

#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "src/utilities/icns.h"
#include "tests/support/temp_dir.h"
#include "platform/desktop/image/png.h"

namespace fixtures {

namespace fs = std::filesystem;

using test_support::TempDir;

// Creates the parent folders first, so tests can name deep paths freely, and replaces any file
// already there. The stream closes on return, so the content is complete before the code under
// test opens it.
inline void write_file(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  write_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened reads as an empty string, not as an error; a test that needs the
// file has to check for it separately.
inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::uint8_t> png(std::uint32_t side, std::uint8_t red = 200) {
  platform::RgbaImage image;
  image.width = image.height = side;
  image.pixels.resize(std::size_t{side} * side * 4);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = red;
    image.pixels[i + 1] = 40;
    // Blue follows the pixel's index and wraps at 256 (pixel 300 gets 44), so the image is not one
    // flat colour.
    image.pixels[i + 2] = static_cast<std::uint8_t>(i / 4 % 256);
    image.pixels[i + 3] = 255;
  }
  return platform::encode_png(image).value();
}

inline std::vector<std::uint8_t> jpeg2000_data() {
  // The length is given because the text contains zero bytes: a signature box of 12 bytes (0x0c)
  // and a file type box of 20 (0x14) make 32. The literal is split after \x14 because the f of
  // ftyp would otherwise count as a further hex digit.
  std::string jp2("\0\0\0\x0cjP  \r\n\x87\n\0\0\0\x14" "ftypjp2 \0\0\0\0jp2 ", 32);
  // Filler instead of real image data; the boxes before it are what marks the data as JPEG 2000.
  jp2 += std::string(64, '\x42');
  return {jp2.begin(), jp2.end()};
}

inline std::vector<std::uint8_t> icns(std::vector<vormix::IconElement> elements) {
  return vormix::serialize_icon_family({std::move(elements)});
}

// PNG elements of the given types, each with the type's own pixel size.
inline std::vector<std::uint8_t> icns_of(std::initializer_list<const char*> types) {
  std::vector<vormix::IconElement> elements;
  for (const char* type : types) {
    const auto info = vormix::icon_type(type);
    // Types that icon_type does not know get a 16 pixel image, so tests can mix in such elements.
    // The cap below keeps sides at 1024 or less.
    const std::uint32_t side = info ? static_cast<std::uint32_t>(info->pixels) : 16;
    elements.push_back({type, png(std::min<std::uint32_t>(side, 1024))});
  }
  return icns(std::move(elements));
}

// The body is inserted without escaping, so callers pass finished XML, and a name given to
// icon_plist must not contain characters special to XML.
inline std::string xml_plist(const std::string& dict_body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict>" +
         dict_body + "</dict></plist>\n";
}

inline std::string icon_plist(const std::string& icon_file) {
  return xml_plist("<key>CFBundleName</key><string>App</string><key>CFBundleIconFile</key><string>" + icon_file +
                   "</string>");
}

// The same property list in the binary format, written by libplist.
inline std::string to_binary(const std::string& xml) {
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  // Copied by length, as the binary form contains zero bytes, and before the buffer is freed.
  std::string out(bin, length);
  plist_to_bin_free(bin);
  plist_free(root);
  return out;
}

// A binary property list whose root dictionary holds "CFBundleIconFile"
// twice (libplist never writes one, so it is put together by hand).
inline std::string binary_plist_with_duplicate_key() {
  std::string data = "bplist00";
  std::vector<std::size_t> offsets;
  // Notes where each object starts before appending it. The first follows the 8-byte header, so
  // the offsets come out as 8, 13, 32 and 34.
  auto object = [&](std::string bytes) {
    offsets.push_back(data.size());
    data += bytes;
  };
  // 0xD2 is a dictionary of two pairs. The key references come first, both to object 1, then the
  // values, objects 2 and 3.
  object(std::string("\xD2\x01\x01\x02\x03", 5));
  // 0x5F is an ASCII string whose length follows as an integer: 0x10 for one byte, then 0x10, the
  // 16 characters of the key.
  object(std::string("\x5F\x10\x10", 3) + "CFBundleIconFile");
  object("\x51" "A");
  object("\x51" "B");
  const std::size_t table = data.size();
  // One byte per offset is enough since the whole list stays far below 256 bytes; the trailer has
  // to state the same width.
  for (std::size_t o : offsets) data += static_cast<char>(o);
  // The trailer is 32 bytes: six zeros, the widths of offsets and references (1 each), then three
  // big-endian 64-bit numbers, here 4 objects, root 0 and table offset 36.
  data += std::string(6, '\0') + "\x01\x01";
  for (std::uint64_t v : {std::uint64_t{offsets.size()}, std::uint64_t{0}, std::uint64_t{table}})
    for (int shift = 56; shift >= 0; shift -= 8) data += static_cast<char>(v >> shift);
  return data;
}

struct Bundle {
  std::string info_plist;                   // empty: no Info.plist
  std::string icon_name = "AppIcon.icns";   // file name in Contents/Resources
  std::vector<std::uint8_t> icon;           // empty: no icon file
};

// Contents/Resources is created even for an empty Bundle, so a default one gives an application
// folder with neither Info.plist nor icon. The path is handed back so that calls can be nested.
inline fs::path make_bundle(const fs::path& path, const Bundle& b) {
  fs::create_directories(path / "Contents" / "Resources");
  if (!b.info_plist.empty()) write_file(path / "Contents" / "Info.plist", b.info_plist);
  if (!b.icon.empty()) write_file(path / "Contents" / "Resources" / b.icon_name, b.icon);
  return path;
}

// Collects what the code under test prints on standard output.
class CaptureStdout {
 public:
  // buffer_ is declared before old_, so it exists by the time its buffer is installed. The
  // destructor restores the old buffer before buffer_ goes away. Only output through std::cout is
  // seen, not printf.
  CaptureStdout() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CaptureStdout() { std::cout.rdbuf(old_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::stringstream buffer_;
  std::streambuf* old_;
};

// The width of the PNG file at `file`, 0 when it is no PNG.
inline std::uint32_t png_side(const fs::path& file) {
  const auto image = platform::decode_png(read_file(file));
  return image ? image.value().width : 0;
}

}  // namespace fixtures
