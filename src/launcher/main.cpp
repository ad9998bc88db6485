// The launcher `vormix`: hands the launch to a running instance, or becomes
// the host. It links nothing but the single-instance client and the C and
// C++ libraries, so a second launch ends long before the host's toolkit and
// web engine would have been loaded.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "src/startup/early_hand_over.h"
#include "src/app_context/program_files.h"

namespace {

// Replaces this process with the host beside the launcher, with the same
// arguments, environment and process id. Returns only on failure.
void become_the_host(char** argv) {
  std::error_code ec;
  // The file itself, not a link to it: the host lies beside the real one.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::cerr << "error while starting the application: cannot find the launcher's own file: " << ec.message()
              << std::endl;
    return;
  }
  const auto host = vormix::host_beside(self);
  ::execv(host.c_str(), argv);
  std::cerr << "error while starting the application: cannot run " << host.string() << ": " << std::strerror(errno)
            << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  vormix::hand_over_or_go_on(VORMIX_APP_IDENTIFIER, argc, argv);
  become_the_host(argv);
  return 1;
}
