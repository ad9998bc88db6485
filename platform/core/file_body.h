#pragma once
// A response body that stays on disk: `length` bytes of an open file from
// `offset`, read piece by piece while the response is sent, so a large file
// is never held in memory. Owns the descriptor and closes it when the last
// holder lets go.
#include <unistd.h>

#include <cstdint>

namespace platform {

class FileBody {
 public:
  FileBody(int fd, std::uint64_t offset, std::uint64_t length) : fd_(fd), offset_(offset), length_(length) {}
  ~FileBody() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;

  int fd() const { return fd_; }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t length() const { return length_; }

 private:
  int fd_;
  std::uint64_t offset_;
  std::uint64_t length_;
};

}  // namespace platform
