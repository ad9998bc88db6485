/*
 * Reads a file in 64 KiB pieces and gives up once the total passes the limit.
 */
#include "platform/core/small_file.h"

#include <fstream>

namespace platform {

std::optional<std::string> read_small_file(const std::filesystem::path& file, std::size_t max_bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  // The last, short piece fails the read but still counts through gcount.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > max_bytes) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace platform
