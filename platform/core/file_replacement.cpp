/*
 * Replaces a file by way of a temporary one in the same folder, which keeps the rename within one
 * directory. The caller's options decide two steps: whether an exact mode is set, and whether file
 * and folder are flushed. Errors after creation pass through one helper that closes the descriptor
 * if it is still open and unlinks the temporary file.
 */
#include "platform/core/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace platform {

namespace {

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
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

// A new file beside `file` with a name no one else uses (".NAME.new-XXXXXX"),
// opened for writing. Made with `mode` less the file-creation mask.
int create_temporary(const std::filesystem::path& folder, const std::filesystem::path& file, mode_t mode,
                     std::string& temp) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  // Both bounds are inclusive and sizeof counts the closing zero: 62 characters give 63, so the
  // highest index is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kLetters[pick(random)];
    temp = (folder / ("." + file.filename().string() + ".new-" + suffix)).string();
    // O_EXCL refuses a name that is already taken, even by a symbolic link, so nothing existing is
    // opened or overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Only a taken name is worth another try; other errors go back at once with errno intact for
    // the caller's message.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

Status replace_file(const std::filesystem::path& file, std::string_view content, Replacement how) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  std::string temp;
  // With a mode asked for, the file starts at 0600, so others cannot open it before fchmod runs.
  const int fd = create_temporary(folder, file, how.mode ? 0600 : 0666, temp);
  if (fd < 0) return Status::failure("cannot write beside " + file.string() + ": " + std::strerror(errno));
  auto fail = [&](const std::string& step, bool open) {
    Status failed = Status::failure(step + ": " + std::strerror(errno));
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return failed;
  };
  if (!write_all(fd, content)) return fail("writing " + temp, true);
  if (how.mode && ::fchmod(fd, *how.mode) != 0) return fail("setting the permissions of " + temp, true);
  // Flushed before the rename; otherwise a crash could leave the new name on content that never
  // reached the disk.
  if (how.durable && ::fsync(fd) != 0) return fail("flushing " + temp, true);
  if (::close(fd) != 0) return fail("closing " + temp, false);
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail("replacing " + file.string(), false);
  if (how.durable) flush_folder(folder);  // the rename itself must reach the disk too
  return Status::success();
}

}  // namespace platform
