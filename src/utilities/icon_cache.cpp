// Names and folders of the application icon cache.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "src/utilities/app_icons.h"

namespace vormix {
namespace {

std::string unicode_lower(const std::string& text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  unicode.toLower(icu::Locale::getRoot());
  std::string lower;
  unicode.toUTF8String(lower);
  return lower;
}

}  // namespace

std::string cached_icon_file_name(const std::string& app_path) {
  // A NUL would cut the name short when the file is opened.
  if (app_path.find('\0') != std::string::npos) return {};
  std::string trimmed = app_path;
  // "/Applications/Foo.app/" names the same bundle as "/Applications/Foo.app".
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::filesystem::path path(trimmed);
  if (!path.has_filename()) return {};
  std::string name = unicode_lower(path.stem().string());
  std::replace(name.begin(), name.end(), ' ', '_');
  return name + ".png";
}

std::filesystem::path icon_cache_dir(const platform::PathService& paths) {
  return paths.user_cache_dir() / kProductFolderName / kIconCacheFolderName;
}

}  // namespace vormix
