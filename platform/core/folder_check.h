// Whether a folder can take an application's writes: it exists (made when
// missing), accepts a new file that is written and flushed, has room left,
// and, when asked, every file already in it can be opened for writing.
//
// A web engine that cannot open its stores takes them for empty and may
// write empty ones over them; a program that checks first can stop instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/result.h"

namespace platform {

struct FolderNeeds {
  std::uintmax_t min_free_bytes = 0;
  // Also every regular file below the folder (symbolic links not followed).
  bool files_writable = false;
};

// Success when the folder is fit; else a failure of one sentence that names
// the folder (or the file) and what is wrong with it.
Status check_folder(const std::filesystem::path& folder, const FolderNeeds& needs);

}  // namespace platform
