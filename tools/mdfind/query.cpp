#include "tools/mdfind/query.h"

#include <unicode/unistr.h>

#include <string_view>

namespace mdfind {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A value printed on a line must not break the line or its fields (which
// three blanks separate): line breaks, tabs and runs of blanks become one
// blank.
std::string one_line(const std::string& value) {
  std::string out;
  for (char c : value) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank)
      out += c;
    else if (out.empty() || out.back() != ' ')
      out += ' ';
  }
  return out;
}

std::string attribute_value(const Item& item, std::string_view name) {
  if (name == "kMDItemDisplayName") return one_line(item.display_name);
  if (name == "kMDItemContentType") return item.content_type;
  if (name == "kMDItemPath") return item.path;
  if (name == "kMDItemKind") return "Application";
  return "(null)";
}

}  // namespace

platform::Result<Query> parse_arguments(int argc, char** argv) {
  Query q;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended) {
      // After "--" every argument is search text, whatever it looks like.
      if (!arg.empty()) q.terms.emplace_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-attr" || arg == "-onlyin") {
      if (i + 1 >= argc) return platform::Result<Query>::failure("option " + std::string(arg) + " needs a value");
      (arg == "-attr" ? q.attributes : q.folders).emplace_back(argv[++i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return platform::Result<Query>::failure("unknown option " + std::string(arg));
    } else if (arg.substr(0, 5) == "kind:") {
      const std::string_view kind = arg.substr(5);
      if (kind == "application" || kind == "applications" || kind == "app")
        q.applications_only = true;
      else
        q.unknown_kind = true;
    } else if (!arg.empty()) {
      q.terms.emplace_back(arg);
    }
  }
  return q;
}

// Folding leaves ASCII text ASCII, only its capitals made small; the rest
// goes through ICU (invalid UTF-8 read as U+FFFD). Containment of folded
// UTF-8 is that of the folded characters: a UTF-8 sequence never starts
// inside another.
std::string folded(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.foldCase();
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

FoldedQuery folded_query(const Query& query) {
  FoldedQuery q;
  q.finds_nothing = query.unknown_kind;
  for (const std::string& term : query.terms) q.terms.push_back(folded(term));
  return q;
}

bool matches_folded(const FoldedQuery& query, std::string_view folded_name) {
  if (query.finds_nothing) return false;
  for (const std::string& term : query.terms)
    if (term.empty() || folded_name.find(term) == std::string_view::npos) return false;  // an empty text is in no name
  return true;
}


std::string format_line(const Item& item, const std::vector<std::string>& attributes) {
  std::string line = item.path;
  for (const std::string& name : attributes) line += "   " + name + " = " + attribute_value(item, name);
  return line;
}

}  // namespace mdfind
