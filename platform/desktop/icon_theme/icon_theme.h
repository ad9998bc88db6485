// Icons of the desktop's icon themes and image files, rendered as PNG at a
// chosen size (SVG included). Safe to call from any thread: each thread uses
// an icon theme object of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The themed icon `name` ("firefox") looked up in the icon theme folders of
// the XDG data folders (the default theme, then "hicolor", then the pixmaps
// folder) at `size` pixels. Nothing when no theme has it or it cannot be
// decoded; a name with a "/" is no icon name.
std::optional<std::vector<std::uint8_t>> themed_icon_png(const std::string& name, int size);

// The image file (PNG, SVG, XPM, ... what gdk-pixbuf reads) scaled to fit
// `size` x `size`, keeping its proportions. Only a regular file of at most
// `max_bytes` is read.
std::optional<std::vector<std::uint8_t>> image_file_png(const std::filesystem::path& file, int size,
                                                        std::uintmax_t max_bytes);

}  // namespace platform
