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
  std::ios::sync_with_stdio(false);  // a search may print thousands of lines
  const platform::Result<mdfind::Query> parsed = mdfind::parse_arguments(argc, argv);
  if (!parsed) {
    std::cerr << "mdfind: " << parsed.message() << '\n'
              << "usage: mdfind [text] [kind:application] [-attr NAME]... [-onlyin DIR]... [-- text]\n";
    return 64;
  }
  const mdfind::Query& query = parsed.value();
  const mdfind::FoldedQuery folded_query = mdfind::folded_query(query);
  const auto wanted = [&](std::string_view folded_name) { return mdfind::matches_folded(folded_query, folded_name); };

  std::vector<mdfind::Item> items;
  const auto roots = query.folders.empty() ? mdfind::default_bundle_roots()
                                           : std::vector<std::filesystem::path>(query.folders.begin(),
                                                                                query.folders.end());
  for (const auto& root : roots)
    for (mdfind::Item& bundle : mdfind::find_bundles(root))
      if (wanted(mdfind::folded(bundle.display_name))) items.push_back(std::move(bundle));
  // Desktop entries are this system's installed applications, wherever the
  // search is limited to.
  for (mdfind::Item& entry : mdfind::indexed_desktop_entries(wanted)) items.push_back(std::move(entry));

  std::set<std::string> printed;
  for (const mdfind::Item& item : items) {
    if (!printed.insert(item.path).second) continue;
    std::cout << mdfind::format_line(item, query.attributes) << '\n';
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
