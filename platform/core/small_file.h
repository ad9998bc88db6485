// A small file read whole into memory, with a limit, so that a file someone
// replaced with something huge (or a device that never ends) cannot take
// the process's memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The whole file, or nothing when it does not exist, cannot be read or
// holds more than `max_bytes`.
std::optional<std::string> read_small_file(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace platform
