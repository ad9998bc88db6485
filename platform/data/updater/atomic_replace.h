// Replaces a file atomically: the new content is written to a temporary file
// beside it, flushed to disk, given the old file's permissions and renamed
// over it. Readers see the old file or the new one, never a mixture; on any
// failure the old file stays and the temporary one is removed.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Throws UpdaterError when the file cannot be replaced.
void atomic_replace(const std::string& path, std::string_view content);

}  // namespace platform
