#include "platform/data/assets/path_glob.h"

#include <fnmatch.h>

#include <algorithm>

#include <string>
#include <vector>

namespace platform {
namespace {

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool component_matches(const std::string& glob, const std::string& name) {
  // FNM_PERIOD: a leading "." must be matched by a "." of the glob.
  return fnmatch(glob.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

}  // namespace

bool path_glob_matches(std::string_view glob, std::string_view path) {
  const auto pattern = components(glob);
  const auto names = components(path);
  const std::size_t rows = pattern.size() + 1;
  const std::size_t cols = names.size() + 1;
  // match[p * cols + n]: pattern[p..] matches names[n..]. Filled from the
  // end, so every lookup is of a cell already known; linear in both sizes.
  std::vector<char> match(rows * cols, 0);
  match[pattern.size() * cols + names.size()] = 1;
  for (std::size_t p = pattern.size(); p-- > 0;) {
    for (std::size_t n = names.size() + 1; n-- > 0;) {
      bool ok = false;
      if (pattern[p] == "**") {
        ok = match[(p + 1) * cols + n] ||
             (n < names.size() && names[n].front() != '.' && match[p * cols + n + 1]);
      } else {
        ok = n < names.size() && component_matches(pattern[p], names[n]) && match[(p + 1) * cols + n + 1];
      }
      match[p * cols + n] = ok ? 1 : 0;
    }
  }
  return match[0] != 0;
}

}  // namespace platform
