// log_frontend: a page's log line on the host's standard output.
#pragma once

#include <iostream>
#include <string>
#include <string_view>

namespace vormix {

// `text` in double quotes, escaped so that the line stays one line and shows
// every invisible character: \" \\ \n \r \t \0 as such, grapheme-extending
// and non-printable characters as \u{h} (h: lower-case hex, no leading
// zeros), everything else as itself. Bytes that are not UTF-8 are shown as
// U+FFFD.
std::string quote_for_log(std::string_view text);

// Prints "Content: " and the quoted content, then a line feed.
void log_frontend(std::string_view content, std::ostream& out = std::cout);

}  // namespace vormix
