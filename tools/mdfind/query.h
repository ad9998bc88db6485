// What a search asks for: the arguments of the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "tools/mdfind/item.h"

namespace mdfind {

struct Query {
  std::vector<std::string> terms;       // every one must occur in the display name
  bool applications_only = false;       // "kind:application"
  bool unknown_kind = false;            // a kind:… this index holds nothing of
  std::vector<std::string> attributes;  // "-attr NAME", in order
  std::vector<std::string> folders;     // "-onlyin DIR"
};

// The query, or why the arguments are not one.
platform::Result<Query> parse_arguments(int argc, char** argv);

// A text as the search compares it: Unicode full case folding, in UTF-8.
std::string folded(std::string_view text);

// The query's terms folded once, for every name a search compares.
struct FoldedQuery {
  std::vector<std::string> terms;
  bool finds_nothing = false;  // an unknown kind
};
FoldedQuery folded_query(const Query& query);

// Whether a folded name holds every folded term: case-insensitive
// (Unicode case folding) containment.
bool matches_folded(const FoldedQuery& query, std::string_view folded_name);

// One output line: the path, then "NAME = value" per requested attribute,
// fields separated by three blanks.
std::string format_line(const Item& item, const std::vector<std::string>& attributes);

}  // namespace mdfind
