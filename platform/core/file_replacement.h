// A file replaced whole: the new content is written to a temporary file
// beside it and renamed over it, so that a reader sees the old file or the
// new one, never a mixture. On any failure the old file stays and the
// temporary one is removed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

struct Replacement {
  // The new file's permissions, whatever the file-creation mask; none: 0666
  // less the mask, as for any new file.
  std::optional<mode_t> mode = 0600;
  // Flushed to the disk (the file, then its folder's entry) before the call
  // returns; a cache that is built again when lost need not wait for that.
  bool durable = true;
};

// Fails with "<step> <file>: <reason>", e.g. "replacing /x/y: Is a directory".
Status replace_file(const std::filesystem::path& file, std::string_view content, Replacement how = {});

}  // namespace platform
