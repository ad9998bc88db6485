#include "src/startup/storage_check.h"

#include "platform/core/folder_check.h"

namespace vormix {

platform::Status check_storage(const platform::PathService& paths) {
  // The data folder holds what cannot be rebuilt (the database, local
  // storage): every file in it must open for writing. The cache folder's
  // files can be rebuilt; the folder itself must take writes.
  const struct {
    const char* what;
    std::filesystem::path folder;
    platform::FolderNeeds needs;
  } folders[] = {
      {"data", paths.app_data_dir(), {kMinFreeBytes, true}},
      {"cache", paths.app_cache_dir(), {kMinFreeBytes, false}},
  };
  for (const auto& f : folders) {
    if (const platform::Status fit = platform::check_folder(f.folder, f.needs); !fit) {
      return platform::Status::failure(std::string("the ") + f.what + " folder cannot be used (" + fit.message() +
                                       "); Vormix stops before its pages open so that nothing they stored is lost");
    }
  }
  return platform::Status::success();
}

platform::Plugin storage_check_plugin() {
  return {"storage", [](platform::AppHandle app, bool&) {
            return check_storage(app.paths());
          }};
}

}  // namespace vormix
