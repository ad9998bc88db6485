#include "src/startup/storage_check.h"

#include "platform/core/folder_check.h"

namespace vormix {

std::string check_storage(const platform::PathService& paths) {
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
    if (auto problem = platform::check_folder(f.folder, f.needs)) {
      return std::string("the ") + f.what + " folder cannot be used (" + *problem +
             "); Vormix stops before its pages open so that nothing they stored is lost";
    }
  }
  return {};
}

platform::Plugin storage_check_plugin() {
  return {"storage", [](platform::AppHandle app, std::string& error, bool&) {
            error = check_storage(app.paths());
            return error.empty();
          }};
}

}  // namespace vormix
