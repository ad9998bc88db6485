// Fuzz entry: property lists as bundles carry them (XML and binary).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/data/plist/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)platform::parse_plist(bytes);
  if (auto list = platform::PropertyList::parse(bytes)) {
    (void)list->unique_string("CFBundleDisplayName");
    (void)list->key_count("CFBundleName");
  }
  return 0;
}
