/*
 * Makes sure a folder exists and is closed to group and others, by creating it and then checking
 * what really stands at the path.
 */
#include "platform/core/private_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // The error is not looked at here: a parent still missing makes the mkdir below fail with its
  // own reason.
  if (!folder.parent_path().empty()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Status::failure("cannot create " + folder.string() + ": " + std::strerror(errno));
  struct stat info{};
  // lstat: a link in the folder's place is not followed to somewhere else.
  if (::lstat(folder.c_str(), &info) != 0)
    return Status::failure("cannot read " + folder.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return Status::failure(folder.string() + " is not a folder");
  // An existing 0755 becomes 0700, while 0500 stays as it is.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), info.st_mode & 0700) != 0)
    return Status::failure("cannot make " + folder.string() + " private: " + std::strerror(errno));
  return Status::success();
}

}  // namespace platform
