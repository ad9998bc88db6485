/*
 * Content goes to a temporary file in the target's own folder, which is then renamed over the
 * target. The steps depend on their order: content and mode are flushed before the rename, and the
 * folder after it. A failure up to the rename goes through one helper that unlinks the temporary
 * file.
 */
#include "platform/core/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take fewer bytes than offered: of 10 bytes with 4 taken, 6 remain for the next
    // turn.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void flush_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status write_file_durably(const std::filesystem::path& path, std::string_view content) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // mkstemp fills in the six X's in place, so temp afterwards holds the real name.
  std::string temp = (folder / ("." + path.filename().string() + ".new-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());  // 0600
  if (fd < 0) return Status::failure("cannot write beside " + path.string() + ": " + std::strerror(errno));
  auto fail = [&](const char* step, bool open) {
    // The message is built first, since close and unlink may change errno.
    Status failed = Status::failure(std::string(step) + " " + temp + ": " + std::strerror(errno));
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return failed;
  };
  if (!write_all(fd, content)) return fail("writing", true);
  if (::fchmod(fd, 0600) != 0) return fail("setting the permissions of", true);
  if (::fsync(fd) != 0) return fail("flushing", true);
  if (::close(fd) != 0) return fail("closing", false);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("renaming", false);
  flush_folder(folder);  // the rename itself must reach the disk too
  return Status::success();
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  // An empty file sets failbit on content only, so the result is an empty string, not nullopt.
  content << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return content.str();
}

}  // namespace platform
