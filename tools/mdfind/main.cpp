// A stand-in for the command-line search tool `mdfind`, limited to what the
// launcher asks of it: applications whose display name contains the search
// text. It prints one line per application:
//
//   <path>   kMDItemDisplayName = <name>   kMDItemContentType = <type>
//
// Usage: mdfind [text ...] [kind:application] [-attr NAME]... [-onlyin DIR]... [-- text ...]
// (after "--" every argument is search text, even one that starts with "-")
#include <iostream>
#include <set>

#include "tools/mdfind/query.h"
#include "tools/mdfind/sources.h"

int main(int argc, char** argv) {
  const platform::Result<mdfind::Query> parsed = mdfind::parse_arguments(argc, argv);
  if (!parsed) {
    std::cerr << "mdfind: " << parsed.message() << '\n'
              << "usage: mdfind [text] [kind:application] [-attr NAME]... [-onlyin DIR]... [-- text]\n";
    return 64;
  }
  const mdfind::Query& query = parsed.value();

  std::vector<mdfind::Item> items;
  const auto roots = query.folders.empty() ? mdfind::default_bundle_roots()
                                           : std::vector<std::filesystem::path>(query.folders.begin(),
                                                                                query.folders.end());
  for (const auto& root : roots) {
    auto found = mdfind::find_bundles(root);
    items.insert(items.end(), found.begin(), found.end());
  }
  // Desktop entries are this system's installed applications, wherever the
  // search is limited to.
  auto entries = mdfind::indexed_desktop_entries();
  items.insert(items.end(), entries.begin(), entries.end());

  std::set<std::string> printed;
  for (const mdfind::Item& item : items) {
    if (!mdfind::matches(query, item.display_name) || !printed.insert(item.path).second) continue;
    std::cout << mdfind::format_line(item, query.attributes) << '\n';
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
