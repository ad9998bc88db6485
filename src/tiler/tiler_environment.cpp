#include "src/tiler/tiler_environment.h"

#include <iostream>
#include <mutex>

namespace vormix::tiler {

void printToStandardOutput(std::string_view line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << '\n' << std::flush;
}

void TilerEnvironment::print(std::string_view line) const {
  if (printLine) {
    printLine(line);
  } else {
    printToStandardOutput(line);
  }
}

}  // namespace vormix::tiler
