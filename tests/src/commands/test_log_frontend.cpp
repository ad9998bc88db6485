// The log line of log_frontend and its quoting.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "src/commands/log_frontend.h"

using vormix::log_frontend;
using vormix::quote_for_log;

namespace {

TEST(LogQuoting, TableOfCharacters) {
  struct Case {
    std::string in;
    std::string out;  // without the enclosing quotes
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\"b", "a\\\"b"},
      {"back\\slash", "back\\\\slash"},
      {"line\nfeed", "line\\nfeed"},
      {"cr\rx", "cr\\rx"},
      {"tab\tx", "tab\\tx"},
      {std::string("nul\0x", 5), "nul\\0x"},
      {"it's", "it's"},                                // the single quote stays
      {"\x01\x1f\x7f", "\\u{1}\\u{1f}\\u{7f}"},        // control characters
      {"\xc2\x80\xc2\x9f", "\\u{80}\\u{9f}"},          // C1 controls
      {"e\xcc\x81", "e\\u{301}"},                      // combining acute accent
      {"\xcc\x80", "\\u{300}"},                        // U+0300, the first grapheme extender
      {"\xe2\x80\x8d", "\\u{200d}"},                   // zero width joiner (format)
      {"\xc2\xad", "\\u{ad}"},                         // soft hyphen (format)
      {"\xc2\xa0", "\\u{a0}"},                         // no-break space
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\u{2028}\\u{2029}"},  // line and paragraph separators
      {"\xee\x80\x80", "\\u{e000}"},                   // private use
      {"\xf4\x8f\xbf\xbf", "\\u{10ffff}"},             // unassigned (noncharacter)
      {"\xcd\xb8", "\\u{378}"},                        // unassigned in Greek block
      {"caf\xc3\xa9 \xe2\x9c\x85 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x9c\x85 \xf0\x9f\x98\x80"},  // printable
      {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
      {"\xff", "\xef\xbf\xbd"},                        // not UTF-8: replacement character
      {"a\xe2\x82", "a\xef\xbf\xbd"},                  // truncated sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_for_log(c.in), "\"" + c.out + "\"") << "input: " << c.in;
  }
}

TEST(LogFrontend, PrintsOneLine) {
  std::ostringstream out;
  log_frontend("oauth-window  - success", out);
  EXPECT_EQ(out.str(), "Content: \"oauth-window  - success\"\n");

  std::ostringstream two_lines;
  log_frontend("first\nsecond \"quoted\"", two_lines);
  EXPECT_EQ(two_lines.str(), "Content: \"first\\nsecond \\\"quoted\\\"\"\n");
}

TEST(LogFrontend, HugeTextStaysOneLine) {
  std::string big(3 * 1024 * 1024, 'x');
  big[1000] = '\n';
  std::string quoted = quote_for_log(big);
  EXPECT_EQ(quoted.size(), big.size() + 2 + 1);
  EXPECT_EQ(quoted.find('\n'), std::string::npos);
}

}  // namespace
