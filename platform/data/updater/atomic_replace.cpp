/*
 * Swaps in new file content through a temporary file in the target's own directory, because rename
 * cannot cross file systems. The order matters: content and permissions are complete and flushed
 * before the rename makes them visible under the target's name.
 */
#include "platform/data/updater/atomic_replace.h"

#include "platform/data/updater/minisign.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw UpdaterError("cannot install the update: " + what + ": " + std::strerror(error));
}

// One write may take fewer bytes than asked, so the loop goes on with the rest; EINTR only means
// try again.
bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void atomic_replace(const std::string& path, std::string_view content) {
  std::filesystem::path target(path);
  std::string dir = target.parent_path().string();
  if (dir.empty()) dir = ".";
  mode_t mode = 0755;
  struct stat st;
  // With no file to copy from, the mode stays 0755.
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = dir + "/." + target.filename().string() + ".update-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) fail("cannot write beside " + path, errno);
  auto abandon = [&](const std::string& what) {
    // Saved first, since close and unlink may overwrite errno.
    int error = errno;
    close(fd);
    unlink(temp.c_str());
    fail(what, error);
  };
  if (!write_all(fd, content)) abandon("writing " + temp);
  // mkstemp creates the file as 0600, so the mode has to be set explicitly.
  if (fchmod(fd, mode) != 0) abandon("setting the permissions of " + temp);
  if (fsync(fd) != 0) abandon("flushing " + temp);
  if (close(fd) != 0) {
    int error = errno;
    unlink(temp.c_str());
    fail("closing " + temp, error);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    unlink(temp.c_str());
    fail("replacing " + path, error);
  }
  // The rename itself must reach the disk too.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

}  // namespace platform
