// Fuzz entry: cached icon file names made from any bundle path. A name must
// stay one plain component of the cache folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/utilities/app_icons.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::string name = vormix::cached_icon_file_name(path);
  if (name.empty()) return 0;
  const bool plain = name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
                     name != "." && name != ".." && name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
  if (!plain) std::abort();
  return 0;
}
