#pragma once
// The answer of one of the asset handlers: what a URI-scheme handler turns
// into its reply. Handlers never throw; every outcome is a response.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/file_body.h"

namespace platform {

struct AssetResponse {
  int status = 200;
  // Header names as sent ("Content-Type", "Content-Security-Policy",
  // "Content-Range", ...); the content type is always among them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  // When set, the body is this part of a file instead, read while it is sent.
  std::shared_ptr<FileBody> file;

  // The value of a header, its name compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
  // The "Content-Type" header, or "application/octet-stream" when absent.
  std::string_view content_type() const;

  void set_header(std::string name, std::string value);
};

}  // namespace platform
