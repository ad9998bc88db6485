// Plain HTTP(S) GETs of the updater (endpoint answers and packages) with
// libcurl: TLS verification on, redirects within http and https only, a size
// limit, and a transfer cut short reported as an error.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

struct DownloadResult {
  long status = 0;
  std::string body;
};

// Called with the expected total (0 when unknown) once, then with each
// chunk's size.
struct DownloadProgress {
  std::function<void(std::size_t total)> started;
  std::function<void(std::size_t chunk)> chunk;
};

// Throws UpdaterError when no answer arrives, the body exceeds `max_bytes`
// or the transfer ends early. Statuses are not judged here.
DownloadResult download(const std::string& url, std::size_t max_bytes,
                        const DownloadProgress& progress = {});

}  // namespace platform
