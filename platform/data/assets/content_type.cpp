/*
 * Works out a content type in two independent ways. The byte route tries a table of signatures in
 * order against the leading bytes, and the path route cuts out the extension, lowers its case and
 * looks it up in a second table. Both return views of string literals, so a result stays valid for
 * the life of the program, and both return nothing when no row fits.
 */
#include "platform/data/assets/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace platform {
namespace {

struct Signature {
  std::size_t offset;
  // The sv literals in the table keep embedded NUL bytes in the length; a plain C string would end
  // at the first one.
  std::string_view magic;
  std::string_view type;
  // Left empty, this matches any input, so only rows that name a container are held to it.
  std::string_view container = {};  // must also stand at offset 0
};

using namespace std::string_view_literals;

// Only signatures long and distinctive enough that text never starts with
// them by chance.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"sv},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{8, "WEBP"sv, "image/webp"sv, "RIFF"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/x-icon"sv},
    Signature{0, "icns"sv, "image/x-icns"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0, "\x00" "asm"sv, "application/wasm"sv},
    Signature{0, "\x1f\x8b"sv, "application/gzip"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{8, "WAVE"sv, "audio/wav"sv, "RIFF"sv},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"sv},
    Signature{4, "ftypisom"sv, "video/mp4"sv},
    Signature{4, "ftypmp42"sv, "video/mp4"sv},
};

struct Extension {
  std::string_view extension;
  std::string_view type;
};

// Keys are lower case and carry no dot, because the lookup compares them exactly with a lowered
// extension.
constexpr std::array kExtensions{
    Extension{"html", "text/html"},        Extension{"htm", "text/html"},
    Extension{"js", "text/javascript"},    Extension{"mjs", "text/javascript"},
    Extension{"css", "text/css"},          Extension{"json", "application/json"},
    Extension{"map", "application/json"},  Extension{"svg", "image/svg+xml"},
    Extension{"png", "image/png"},         Extension{"jpg", "image/jpeg"},
    Extension{"jpeg", "image/jpeg"},       Extension{"gif", "image/gif"},
    Extension{"webp", "image/webp"},       Extension{"ico", "image/x-icon"},
    Extension{"icns", "image/x-icns"},     Extension{"txt", "text/plain"},
    Extension{"xml", "application/xml"},   Extension{"wasm", "application/wasm"},
    Extension{"woff", "font/woff"},        Extension{"woff2", "font/woff2"},
    Extension{"ttf", "font/ttf"},          Extension{"otf", "font/otf"},
    Extension{"pdf", "application/pdf"},   Extension{"mp4", "video/mp4"},
    Extension{"webm", "video/webm"},       Extension{"mp3", "audio/mpeg"},
    Extension{"ogg", "audio/ogg"},         Extension{"wav", "audio/wav"},
    Extension{"csv", "text/csv"},          Extension{"bin", "application/octet-stream"},
};

bool bytes_at(std::span<const std::uint8_t> head, std::size_t offset, std::string_view magic) {
  // Input too short for the signature is a mismatch, not an error: "WEBP" at offset 8 needs at
  // least 12 bytes.
  if (head.size() < offset + magic.size()) return false;
  // The cast to unsigned matters where char is signed: 0x89 would otherwise compare as -119
  // against 137.
  return std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool starts_with_at(std::span<const std::uint8_t> head, const Signature& sig) {
  // RIFF files share their first four bytes, so images and audio are told apart by the magic at
  // offset 8.
  return bytes_at(head, sig.offset, sig.magic) && bytes_at(head, 0, sig.container);
}

}  // namespace

std::optional<std::string_view> content_type_from_bytes(std::span<const std::uint8_t> head) {
  for (const auto& sig : kSignatures) {
    if (starts_with_at(head, sig)) return sig.type;
  }
  return std::nullopt;
}

std::optional<std::string_view> content_type_from_extension(std::string_view path) {
  // Cutting to the last component first keeps a dot in a folder name from counting: "a.b/file" has
  // no extension.
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The last dot decides, so "app.min.js" gives "js"; a name such as ".png" counts as having the
  // extension "png".
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& known : kExtensions) {
    if (known.extension == extension) return known.type;
  }
  return std::nullopt;
}

}  // namespace platform
