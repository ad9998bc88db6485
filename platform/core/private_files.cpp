#include "platform/core/private_files.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::once_flag once;
std::atomic<mode_t> user_mask{static_cast<mode_t>(-1)};

}  // namespace

void keep_new_files_private() {
  std::call_once(once, [] { user_mask = ::umask(077); });
}

mode_t user_file_mask() {
  const mode_t mask = user_mask;
  if (mask != static_cast<mode_t>(-1)) return mask;
  // Not made private: the current mask is the user's (reading it sets it).
  const mode_t current = ::umask(022);
  ::umask(current);
  return current;
}

void restore_user_file_mask(void*) {
  const mode_t mask = user_mask;
  if (mask != static_cast<mode_t>(-1)) ::umask(mask);
}

}  // namespace platform
