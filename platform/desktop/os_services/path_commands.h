// The path service as a page reaches it: the application's data and cache
// directories (and the other base directories) and text operations on paths.
//   resolve_directory {directory, path?}   basename {path, ext?}   dirname {path}
//   extname {path}   is_absolute {path}   join {paths}   normalize {path}   resolve {paths}
// Directory names: "AppData", "AppCache", "AppConfig", "Data", "Cache",
// "Config", "Home", "Temp". Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"
#include "platform/core/paths.h"

namespace platform {

class PathCommands {
 public:
  explicit PathCommands(const PathService& paths);
  void handle(const bridge::Call& call, const bridge::Scope& scope, const bridge::Responder& respond);

  // Throws std::invalid_argument for a name it does not know.
  std::string base_directory(const std::string& name) const;

  // The text operations, on '/'-separated paths.
  static std::string normalize(const std::string& path);
  static std::string join(const std::vector<std::string>& parts);
  static std::string dirname(const std::string& path);
  static std::string basename(const std::string& path, const std::string& drop_ext = "");
  static std::string extname(const std::string& path);
  // Joined and normalised against the working directory when relative.
  static std::string resolve(const std::vector<std::string>& parts);

 private:
  const PathService& paths_;
};

}  // namespace platform
