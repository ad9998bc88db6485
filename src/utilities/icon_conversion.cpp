// icns to PNG.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "src/utilities/app_icons.h"
#include "src/utilities/icns.h"
#include "src/utilities/image.h"
#include "platform/core/small_file.h"

namespace vormix {
namespace {

bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Writes into a fresh temporary file beside `target` and renames it into
// place, so a failed or interrupted write never leaves a partial PNG that a
// later call would take for a cached icon.
platform::Status write_file_atomically(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
  std::string temp = (target.parent_path() / ".icon-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return platform::Status::failure("Could not create " + target.string() + ": " + std::strerror(errno));
  const bool written = ::fchmod(fd, 0644) == 0 && write_all(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return platform::Status::failure("Could not write " + target.string() + ": " + reason);
  }
  return platform::Status::success();
}


platform::Result<std::vector<std::uint8_t>> convert_icns_data_to_png(std::string_view icns, std::ostream& log) {
  using Result = platform::Result<std::vector<std::uint8_t>>;
  auto family = parse_icon_family(icns);
  if (!family) return Result::failure("Could not read icon family: " + family.message());
  // The first accepted element in file order wins, whatever its size.
  const IconElement* element = first_accepted_element(family.value());
  if (!element) return Result::failure("Could not find an icon of the correct size");
  const std::string_view data(reinterpret_cast<const char*>(element->data.data()), element->data.size());
  auto image = decode_icon_image(data);
  if (!image) {
    log << image.message() << std::endl;
    return Result::failure("Could not get icon");
  }
  // The element holds a PNG of its own pixel size that has just decoded in
  // full: those bytes are the PNG to write, and re-encoding them would only
  // cost time (and drop their colour profile).
  return Result::success(element->data);
}

platform::Status convert_icns_to_png(const std::filesystem::path& icns, const std::filesystem::path& png) {
  auto bytes = platform::read_small_file(icns, kMaxIcnsBytes);
  if (!bytes) return platform::Status::failure("Could not open " + icns.string());
  auto encoded = convert_icns_data_to_png(*bytes, std::cout);
  if (!encoded) return platform::Status::failure(encoded.message());
  return write_file_atomically(png, encoded.value());
}

}  // namespace vormix
