/*
 * Converts between icns bytes and a list of elements, and picks the element to turn into a PNG.
 * Parsing checks each length before using it and copies the data, so a family outlives the bytes
 * it came from. The choice then rests on the type table alone, without looking at the image data.
 */
#include "src/utilities/icns.h"

#include <algorithm>

namespace vormix {
namespace {

constexpr std::size_t kHeaderBytes = 8;

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  // Going through unsigned char keeps a byte such as 0x80 from being sign-extended and spoiling
  // the higher bits. There is no range check: the caller makes sure four bytes follow `at`.
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

const std::vector<IconType>& icon_types() {
  // The accepted types hold 128 to 512 pixels; "it32" and "t8mk" are 128 pixels too but are not
  // accepted.
  static const std::vector<IconType> types = {
      {"ic07", 128, true},  {"ic13", 256, true},  {"ic08", 256, true},  {"ic14", 512, true},
      {"ic09", 512, true},  {"ic10", 1024, false}, {"icp4", 16, false},  {"ic11", 32, false},
      {"icp5", 32, false},  {"ic12", 64, false},  {"icp6", 64, false},  {"is32", 16, false},
      {"il32", 32, false},  {"ih32", 48, false},  {"it32", 128, false}, {"s8mk", 16, false},
      {"l8mk", 32, false},  {"h8mk", 48, false},  {"t8mk", 128, false},
  };
  return types;
}

std::optional<IconType> icon_type(std::string_view code) {
  for (const IconType& t : icon_types())
    if (code == t.code) return t;
  return std::nullopt;
}

platform::Result<IconFamily> parse_icon_family(std::string_view bytes) {
  using Result = platform::Result<IconFamily>;
  if (bytes.size() > kMaxIcnsBytes) return Result::failure("icon file too large");
  if (bytes.size() < kHeaderBytes || bytes.substr(0, 4) != "icns")
    return Result::failure("not an icon family");
  // Bytes after the declared length are allowed and ignored; a declared length beyond the data is
  // an error.
  const std::size_t declared = read_be32(bytes, 4);
  if (declared < kHeaderBytes || declared > bytes.size())
    return Result::failure("icon family length does not match the file");
  IconFamily family;
  std::size_t at = kHeaderBytes;
  while (at < declared) {
    if (declared - at < kHeaderBytes) return Result::failure("truncated icon element");
    const std::size_t length = read_be32(bytes, at + 4);
    // The minimum of 8 makes the loop advance each time, and comparing with what is left avoids a
    // sum that could overflow. With 24 declared and `at` at 8, a length of 20 fails because only
    // 16 bytes remain.
    if (length < kHeaderBytes || length > declared - at)
      return Result::failure("icon element length out of range");
    IconElement element;
    element.type = std::string(bytes.substr(at, 4));
    const std::string_view data = bytes.substr(at + kHeaderBytes, length - kHeaderBytes);
    element.data.assign(data.begin(), data.end());
    family.elements.push_back(std::move(element));
    at += length;
  }
  return Result::success(std::move(family));
}

std::vector<std::uint8_t> serialize_icon_family(const IconFamily& family) {
  // The total counts the file header and each element header: one element with 10 data bytes gives
  // 8 + 8 + 10 = 26.
  std::size_t total = kHeaderBytes;
  for (const IconElement& e : family.elements) total += kHeaderBytes + e.data.size();
  static constexpr std::string_view kMagic = "icns";
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  out.reserve(total);
  append_be32(out, static_cast<std::uint32_t>(total));
  for (const IconElement& e : family.elements) {
    std::string type = e.type;
    // Padding or cutting to four bytes keeps the length field at the offset where the parser looks
    // for it.
    type.resize(4, ' ');
    out.insert(out.end(), type.begin(), type.end());
    append_be32(out, static_cast<std::uint32_t>(kHeaderBytes + e.data.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

const IconElement* first_accepted_element(const IconFamily& family) {
  auto it = std::find_if(family.elements.begin(), family.elements.end(), [](const IconElement& e) {
    auto type = icon_type(e.type);
    return type && type->accepted;
  });
  // The pointer refers into `family`, so it is good only while the family lives and its elements
  // are not changed.
  return it == family.elements.end() ? nullptr : &*it;
}

}  // namespace vormix
