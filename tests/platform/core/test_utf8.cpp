// UTF-8 as the HTTP bridge reads bodies with it: which texts cross as they
// are, and where a large body is cut into pieces.
#include "platform/core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Utf8, ValidTextsAndTheFaultsThatMakeATextInvalid) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII longer than one word of eight", true},
      {"h\xC3\xA9llo \xE2\x9C\x93 w\xC3\xB6rld \xF0\x9F\x98\x80", true},
      {"NUL \0 inside"s, true},
      {"\xEF\xBB\xBF" "a byte order mark", true},
      {"\xEF\xBF\xBF \xF4\x8F\xBF\xBF", true},  // U+FFFF and U+10FFFF
      // A fault after a run of ASCII that is skipped word by word, in every
      // place of the word that follows.
      {"12345678\xFF", false},
      {"1234567\xFF" "8", false},
      {"123456789abcdef\x80", false},
      {"0123456789abcde\xC3", false},  // cut short at the end
      {"\xC3(", false},
      {"\xC0\xAF", false},              // overlong "/"
      {"\xE0\x80\xAF", false},          // overlong
      {"\xED\xA0\x80", false},          // surrogate U+D800
      {"\xF4\x90\x80\x80", false},      // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x9C", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, APieceEndsBetweenCharactersWithinItsSize) {
  struct Case {
    std::string text;
    size_t from, max, end;
  };
  const std::string check = "ab\xE2\x9C\x93" "cd";  // "ab✓cd"
  const Case cases[] = {
      {check, 0, 100, check.size()},  // the rest fits
      {check, 0, 7, 7},
      {check, 0, 5, 5},               // after "✓"
      {check, 0, 4, 2},               // inside "✓": back to its start
      {check, 2, 4, 6},
      // An unfinished sequence before a byte that cannot continue it is
      // cut after, as any other byte: it is no character.
      {"ab\xE2\x9C" "cd", 0, 4, 4},
      // A run of continuation bytes longer than a character is cut anywhere.
      {"a\x80\x80\x80\x80\x80\x80", 0, 5, 5},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 0, 6, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::utf8_piece_end(c.text, c.from, c.max), c.end) << c.text << " from " << c.from << " max " << c.max;
}

}  // namespace
