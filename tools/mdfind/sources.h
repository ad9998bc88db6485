// Where applications are found.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "tools/mdfind/item.h"

namespace mdfind {

// Application bundles (folders "X.app" with Contents/Info.plist) below
// `root`, sorted by path. Hidden folders and symbolic links are not entered.
std::vector<Item> find_bundles(const std::filesystem::path& root);

// The folders searched when no -onlyin is given.
std::vector<std::filesystem::path> default_bundle_roots();

// The "applications" folders of the XDG data dirs in precedence order: the
// user's first.
std::vector<std::filesystem::path> application_folders();

struct DesktopScan {
  std::vector<Item> items;
  // Every folder whose change can change the items: the applications
  // folders and their subfolders, and those the entries' programs were
  // looked up in.
  std::vector<std::filesystem::path> watched;
};

// The freedesktop desktop entries of the XDG data dirs that a menu would
// show: applications only, without hidden and NoDisplay entries nor those
// whose TryExec or Exec program is missing, an id of an earlier folder
// hiding the same id in a later one; the name is the entry's localized Name.
DesktopScan scan_desktop_entries();

// Whether a search wants an entry, by its case-folded display name (see
// `folded` in query.h).
using FoldedNameFilter = std::function<bool(std::string_view folded_name)>;

// Those of the same entries that `wanted` takes, in the same order, read
// from the index in the cache folder while none of the folders it was made
// from has changed, else scanned and the index made anew.
std::vector<Item> indexed_desktop_entries(const FoldedNameFilter& wanted);

}  // namespace mdfind
