// Where applications are found.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/mdfind/item.h"

namespace mdfind {

// Application bundles (folders "X.app" with Contents/Info.plist) below
// `root`, sorted by path. Hidden folders and symbolic links are not entered.
std::vector<Item> find_bundles(const std::filesystem::path& root);

// The folders searched when no -onlyin is given.
std::vector<std::filesystem::path> default_bundle_roots();

// The freedesktop desktop entries of the XDG data dirs that a menu would
// show: applications only, without hidden and NoDisplay entries nor those
// whose TryExec or Exec program is missing, an id of an earlier folder
// hiding the same id in a later one; the name is the entry's localized Name.
std::vector<Item> find_desktop_entries();

}  // namespace mdfind
