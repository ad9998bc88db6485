/*
 * Turns a percent-encoded request path into a response that carries an open regular file, or into
 * a bare status. The path is cut at its query, decoded, refused on a ".." component, made
 * canonical and only then held against the scope, so the globs judge the same path that is opened.
 * The open file is then typed by its first bytes or its name and handed on with the byte range to
 * send. Both public entry points set the policy header last, so error answers carry it too.
 */
#include "platform/data/assets/asset_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/data/assets/byte_range.h"
#include "platform/data/assets/content_type.h"
#include "platform/data/assets/path_glob.h"
#include "platform/data/assets/percent_decoding.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSniffBytes = 64;

AssetResponse status_only(int status) {
  AssetResponse response;
  response.status = status;
  response.set_header("Content-Type", "text/plain");
  return response;
}

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  // Whole components are compared, so "/a/..b" passes. For "/a/.." the pieces are "", "a" and
  // "..", the last one ending at the path's size.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The glob with the part before its first wildcard made canonical, so that
// a scope named through a symbolic link still meets canonical file paths.
std::string canonical_glob(const std::string& glob) {
  const auto wildcard = glob.find_first_of("*?[");
  const auto cut = wildcard == std::string::npos ? glob.size() : glob.rfind('/', wildcard);
  if (cut == std::string::npos || cut == 0) return glob;
  std::error_code error;
  const auto prefix = fs::weakly_canonical(fs::path(glob.substr(0, cut)), error);
  if (error) return glob;
  return prefix.string() + glob.substr(cut);
}

// Reads `length` bytes at `offset`; nothing on a read error.
std::optional<std::vector<std::uint8_t>> read_at(int fd, std::uint64_t offset, std::uint64_t length) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  std::size_t done = 0;
  while (done < out.size()) {
    // pread may deliver fewer bytes than asked, hence the loop, and it leaves the descriptor's own
    // offset where it was.
    const auto n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

// Bytes outrank names, and the requested name outranks the link's target: "a.png" linking to
// "blob" is still typed by ".png" when its bytes tell nothing.
std::string type_of(int fd, std::uint64_t size, const std::string& requested, const std::string& canonical) {
  if (const auto head = read_at(fd, 0, std::min<std::uint64_t>(size, kSniffBytes))) {
    if (const auto sniffed = content_type_from_bytes(*head)) return std::string(*sniffed);
  }
  if (const auto by_name = content_type_from_extension(requested)) return std::string(*by_name);
  if (const auto by_target = content_type_from_extension(canonical)) return std::string(*by_target);
  return "application/octet-stream";
}

AssetResponse serve_open_file(int fd, std::uint64_t size, const std::string& requested,
                              const std::string& canonical, std::optional<std::string_view> range_header) {
  AssetResponse response;
  response.set_header("Content-Type", type_of(fd, size, requested, canonical));
  response.set_header("Accept-Ranges", "bytes");
  // A header that parse_byte_range ignores leaves this empty, just like no header, and the whole
  // file goes out with 200.
  const auto range = range_header ? parse_byte_range(*range_header, size) : std::nullopt;
  if (range && std::holds_alternative<UnsatisfiableRange>(*range)) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    return response;
  }
  std::uint64_t first = 0;
  std::uint64_t length = size;
  if (range) {
    // For "bytes=0-99" of a 1000-byte file, first is 0, length is 100 and the header reads "bytes
    // 0-99/1000".
    const auto& wanted = std::get<ByteRange>(*range);
    first = wanted.first;
    length = wanted.length();
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(wanted.first) + "-" +
                                             std::to_string(wanted.last) + "/" + std::to_string(size));
  }
  response.file = std::make_shared<FileBody>(fd, first, length);
  return response;
}

AssetResponse serve_in_scope(const AssetScope& scope, std::string_view request_path,
                             std::optional<std::string_view> range_header) {
  const auto end = request_path.find_first_of("?#");
  // Decoding follows the cut, so an encoded "%3F" stays part of the file name instead of starting
  // a query.
  const auto decoded = percent_decode(request_path.substr(0, end));
  if (!decoded) return status_only(400);
  if (has_parent_component(*decoded)) return status_only(403);

  std::error_code error;
  const auto absolute = fs::absolute(fs::path(*decoded), error);
  if (error) return status_only(403);
  // weakly_canonical accepts a path that does not exist, so a missing file gets 404 inside the
  // scope and 403 outside it.
  const auto canonical = fs::weakly_canonical(absolute, error);
  if (error || !scope_allows(scope, canonical.string())) return status_only(403);

  // O_NOFOLLOW fails the open if the last component has become a symbolic link since it was
  // resolved. O_NONBLOCK keeps a FIFO from blocking here before the S_ISREG test turns it away.
  const int fd = open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return status_only(404);
  }
  // The response owns the descriptor from here on (an unsatisfiable range
  // sends nothing and lets it go at once).
  auto response = serve_open_file(fd, static_cast<std::uint64_t>(info.st_size), *decoded, canonical.string(),
                                  range_header);
  if (!response.file) close(fd);
  return response;
}

}  // namespace

bool scope_allows(const AssetScope& scope, std::string_view canonical_path) {
  const auto matches = [&](const std::vector<std::string>& globs) {
    for (const auto& glob : globs) {
      if (path_glob_matches(canonical_glob(glob), canonical_path)) return true;
    }
    return false;
  };
  // A denied glob wins over an allowed one, and an empty allow list admits nothing.
  return matches(scope.allow) && !matches(scope.deny);
}

AssetResponse refused_asset_request() {
  auto response = status_only(403);
  response.set_header("Content-Security-Policy", kAssetFilePolicy);
  return response;
}

AssetResponse serve_asset_file(const AssetScope& scope, std::string_view request_path,
                               std::optional<std::string_view> range_header) {
  auto response = serve_in_scope(scope, request_path, range_header);
  response.set_header("Content-Security-Policy", kAssetFilePolicy);
  return response;
}

}  // namespace platform
