/*
 * Cuts the text at each "; " and files the words after a piece's first word under that word, in
 * their order.
 */
#pragma once
// Reads a "Content-Security-Policy" header back into directive -> sources.
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace asset_tests {

inline std::map<std::string, std::vector<std::string>> parse_policy(std::string_view header) {
  std::map<std::string, std::vector<std::string>> out;
  std::size_t start = 0;
  while (start <= header.size()) {
    auto end = header.find("; ", start);
    if (end == std::string_view::npos) end = header.size();
    std::istringstream words{std::string(header.substr(start, end - start))};
    std::string name;
    words >> name;
    // A repeated name adds to the same entry, and an empty piece, as from an empty header, leaves
    // an entry under the empty name.
    auto& sources = out[name];
    for (std::string source; words >> source;) sources.push_back(source);
    start = end + 2;
  }
  return out;
}

}  // namespace asset_tests
