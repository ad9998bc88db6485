// One application found by a search.
#pragma once

#include <string>

namespace mdfind {

struct Item {
  std::string path;
  std::string display_name;
  std::string content_type;
};

inline constexpr const char* kBundleContentType = "com.apple.application-bundle";
inline constexpr const char* kDesktopEntryContentType = "application/x-desktop";

}  // namespace mdfind
