// The icns icon family format: a header ("icns", total length) followed by
// elements, each a four-character type, a length that counts its own
// 8-byte header, and the element's data. All numbers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace vormix {

// Icon files above this size are not read.
inline constexpr std::size_t kMaxIcnsBytes = 64u << 20;

struct IconElement {
  std::string type;  // always four bytes
  std::vector<std::uint8_t> data;
};

struct IconFamily {
  std::vector<IconElement> elements;  // in file order
};

struct IconType {
  const char* code;
  int pixels;     // pixel width (and height) of the image it holds
  bool accepted;  // whether the conversion to PNG takes it
};

// The icon element types of the format. Types not listed here (a table of
// contents, a version, names) are not icons.
const std::vector<IconType>& icon_types();
std::optional<IconType> icon_type(std::string_view code);

// Reads a family; fails on a wrong header, a truncated element or a length
// that reaches past the end of the data.
platform::Result<IconFamily> parse_icon_family(std::string_view bytes);
std::vector<std::uint8_t> serialize_icon_family(const IconFamily& family);

// The first element, in file order, whose type the conversion accepts.
const IconElement* first_accepted_element(const IconFamily& family);

}  // namespace vormix
