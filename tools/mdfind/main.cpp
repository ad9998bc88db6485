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
  const mdfind::FoldedQuery folded_query = mdfind::folded_query(query);
  const auto wanted = [&](std::string_view folded_name) { return mdfind::matches_folded(folded_query, folded_name); };

  // A bundle found below two of the folders is printed once; a desktop
  // entry's path (a file, ".desktop") is never a bundle's (a folder, ".app"),
  // and each entry is found once.
  // Written in pieces of some 64 KiB: the reader takes the first lines while
  // the rest are made, and no buffer grows by copying.
  constexpr size_t kPiece = 1 << 16;
  std::string out;
  out.reserve(2 * kPiece);
  const auto write_out = [&] {
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  };
  std::set<std::string> bundles;
  const auto print = [&](const mdfind::Item& item) {
    (out += mdfind::format_line(item, query.attributes)) += '\n';
    if (out.size() >= kPiece) write_out();
  };
  const auto roots = query.folders.empty() ? mdfind::default_bundle_roots()
                                           : std::vector<std::filesystem::path>(query.folders.begin(),
                                                                                query.folders.end());
  for (const auto& root : roots)
    for (const mdfind::Item& bundle : mdfind::find_bundles(root))
      if (wanted(mdfind::folded(bundle.display_name)) && bundles.insert(bundle.path).second) print(bundle);
  // Desktop entries are this system's installed applications, wherever the
  // search is limited to.
  for (const mdfind::Item& entry : mdfind::indexed_desktop_entries(wanted)) print(entry);
  write_out();
  std::cout.flush();
  return std::cout ? 0 : 1;
}
