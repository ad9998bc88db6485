/*
 * Tests a folder by using it: creates it if needed, compares free space with the minimum, writes
 * and removes a probe file, and on request opens the files below it. The checks run in that order
 * and the first failure is returned. The walk over the files comes last, as its cost grows with
 * their number.
 */
#include "platform/core/folder_check.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace platform {

namespace {

// Written in full and flushed: a disk that is full or read-only refuses it.
constexpr std::size_t kProbeBytes = 64 * 1024;

// Division rounds down: 1,572,864 bytes read as "1 MiB".
std::string mebibytes(std::uintmax_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

Status probe_write(const std::filesystem::path& folder) {
  std::string probe = (folder / ".write-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return Status::failure("cannot create a file in " + folder.string() + ": " + std::strerror(errno));
  const std::string block(kProbeBytes, '\0');
  std::size_t written = 0;
  int failure = 0;
  while (written < block.size()) {
    const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so ENOSPC is reported in its place.
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a lack of space only at the flush. The error is kept in a variable
  // because close and unlink below may change errno.
  if (!failure && ::fsync(fd) != 0) failure = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (failure) return Status::failure("cannot write to " + folder.string() + ": " + std::strerror(failure));
  return Status::success();
}

Status check_room(const std::filesystem::path& folder, std::uintmax_t min_free) {
  struct statvfs info{};
  if (::statvfs(folder.c_str(), &info) != 0) {
    return Status::failure("cannot read the free space of " + folder.string() + ": " + std::strerror(errno));
  }
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
  // 4096 bytes are 4,096,000 bytes. The cast comes first so that the product is computed in the
  // wide type.
  const std::uintmax_t free_bytes = static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
  // Exactly the minimum is enough, and a minimum of 0 is met by any disk.
  if (free_bytes < min_free) {
    return Status::failure("the disk of " + folder.string() + " is full: " + mebibytes(free_bytes) + " free, at least " +
           mebibytes(min_free) + " needed");
  }
  return Status::success();
}

Status check_files(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::none, ec);
  for (const std::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    // Neither O_TRUNC nor O_CREAT is given, so the test leaves content alone and makes no file.
    // O_NONBLOCK keeps the open from waiting.
    const int fd = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return Status::failure("cannot open " + it->path().string() + " for writing: " + std::strerror(errno));
    ::close(fd);
  }
  if (ec) return Status::failure("cannot read the folder " + folder.string() + ": " + ec.message());
  return Status::success();
}

}  // namespace

Status check_folder(const std::filesystem::path& folder, const FolderNeeds& needs) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Status::failure("cannot create the folder " + folder.string() + ": " + ec.message());
  if (!std::filesystem::is_directory(folder, ec)) return Status::failure(folder.string() + " is not a folder");
  if (Status fit = check_room(folder, needs.min_free_bytes); !fit) return fit;
  if (Status fit = probe_write(folder); !fit) return fit;
  if (needs.files_writable) return check_files(folder);
  return Status::success();
}

}  // namespace platform
