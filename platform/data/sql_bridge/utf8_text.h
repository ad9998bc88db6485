// Text that leaves a service as JSON must be valid UTF-8: bytes from a
// database column or a child program's output may not be. Invalid sequences
// become U+FFFD so the rest of the text survives.
#pragma once

#include "platform/core/utf8.h"

#include <string>
#include <string_view>

namespace platform {

inline std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    size_t n = utf8_sequence_length(s);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      n = 1;
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  return out;
}

}  // namespace platform
