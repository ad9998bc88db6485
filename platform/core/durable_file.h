// A small file written so that it is either wholly the old content or
// wholly the new one, on the disk, when the call returns: written beside
// the target, flushed, renamed over it, and the folder flushed. Readable and
// writable by its owner only (0600).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

// Fails when the file cannot be written; the old content is then still
// there.
Status write_file_durably(const std::filesystem::path& path, std::string_view content);

// The whole file, or nothing when it does not exist or cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

}  // namespace platform
