/*
 * Walks a folder tree for application bundles and turns each into an Item, sorted by path because
 * directory iteration has no fixed order. A folder counts as a bundle when it ends in ".app" and
 * holds Contents/Info.plist. A missing or unreadable root gives an empty list, and an error midway
 * ends the walk but keeps what was found.
 */
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/data/plist/plist.h"
#include "tools/mdfind/sources.h"

namespace mdfind {
namespace {

namespace fs = std::filesystem;

// Bundles sit a few folders below an applications folder; deeper trees are
// not worth the walk.
constexpr int kMaxDepth = 8;

bool hidden(const fs::path& p) {
  const std::string name = p.filename().string();
  return !name.empty() && name[0] == '.';
}

// An empty name counts as absent, so the folder name without ".app" is the last resort, also when
// `info` is null.
std::string display_name(const fs::path& bundle, const platform::PropertyList* info) {
  if (info) {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
      if (auto name = info->unique_string(key); name && !name->empty()) return *name;
  }
  return bundle.stem().string();
}

}  // namespace

std::vector<Item> find_bundles(const fs::path& root) {
  std::vector<Item> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    if (entry.is_symlink(type_ec) || !entry.is_directory(type_ec)) continue;
    // Depth is 0 for the root's direct children, so bundles at depths 0 to 7 are found.
    if (hidden(entry.path()) || it.depth() >= kMaxDepth) {
      it.disable_recursion_pending();
      continue;
    }
    if (entry.path().extension() != ".app") continue;
    // Comes before the plist checks, so helper applications inside a bundle stay unlisted even if
    // the bundle is rejected.
    it.disable_recursion_pending();
    const fs::path info_path = entry.path() / "Contents" / "Info.plist";
    if (!fs::is_regular_file(info_path, type_ec)) continue;
    const auto info = platform::PropertyList::load(info_path);
    const std::string path = entry.path().string();
    if (path.find('\n') != std::string::npos) continue;  // cannot stand on one line
    found.push_back({path, display_name(entry.path(), info ? &*info : nullptr), kBundleContentType});
  }
  std::sort(found.begin(), found.end(), [](const Item& a, const Item& b) { return a.path < b.path; });
  return found;
}

std::vector<fs::path> default_bundle_roots() {
  std::vector<fs::path> roots = {"/Applications", "/System/Applications"};
  if (const char* home = std::getenv("HOME"); home && *home == '/') roots.push_back(fs::path(home) / "Applications");
  return roots;
}

}  // namespace mdfind
