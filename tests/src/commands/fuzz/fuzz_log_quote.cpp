// Any bytes as a log line's content: the quoted text is one line, valid
// UTF-8, and starts and ends with a double quote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "src/commands/log_frontend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string quoted = vormix::quote_for_log(text);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
  if (quoted.find('\n') != std::string::npos || quoted.find('\r') != std::string::npos) std::abort();
  const auto* q = reinterpret_cast<const std::uint8_t*>(quoted.data());
  int32_t i = 0;
  const auto length = static_cast<int32_t>(quoted.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(q, i, length, c);
    if (c < 0) std::abort();
  }
  return 0;
}
