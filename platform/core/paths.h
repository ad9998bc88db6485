// Path service: where an application keeps its data and caches.
//
// On Linux the application data directory is $XDG_DATA_HOME/<identifier>
// and the cache directory $XDG_CACHE_HOME/<identifier>; the user's caches
// folder (shared by all applications) is $XDG_CACHE_HOME itself. The
// XDG variables fall back to ~/.local/share and ~/.cache as the XDG base
// directory rules say.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

struct PathRoots {
  std::filesystem::path data_home;   // e.g. ~/.local/share
  std::filesystem::path cache_home;  // e.g. ~/.cache
  std::filesystem::path config_home; // e.g. ~/.config
};

class PathService {
 public:
  // Roots from the XDG base directory variables of the environment.
  explicit PathService(std::string identifier);
  // Explicit roots: tests point these at a temporary directory.
  PathService(std::string identifier, PathRoots roots);

  const std::string& identifier() const { return identifier_; }
  std::filesystem::path app_data_dir() const;
  std::filesystem::path app_cache_dir() const;
  std::filesystem::path user_cache_dir() const;
  std::filesystem::path config_dir() const;
  std::filesystem::path home_dir() const;

  static PathRoots roots_from_environment();

 private:
  std::string identifier_;
  PathRoots roots_;
};

}  // namespace platform
