/*
 * Works out the base folders from the environment, or takes them from the caller, and joins the
 * identifier to the data and cache roots. The roots are fixed at construction; nothing here
 * creates a folder.
 */
#include "platform/core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {
namespace {

std::filesystem::path home() {
  // A HOME that is set but empty counts as unset, and the user database is asked next.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdg(const char* var, const std::filesystem::path& fallback) {
  const char* v = std::getenv(var);
  // With HOME=/home/u, XDG_CACHE_HOME=cache is relative and gives /home/u/.cache.
  if (v && *v == '/') return v;
  return home() / fallback;
}

}  // namespace

PathService::PathService(std::string identifier)
    : PathService(std::move(identifier), roots_from_environment()) {}

PathService::PathService(std::string identifier, PathRoots roots)
    : identifier_(std::move(identifier)), roots_(std::move(roots)) {}

PathRoots PathService::roots_from_environment() {
  return {xdg("XDG_DATA_HOME", ".local/share"), xdg("XDG_CACHE_HOME", ".cache"),
          xdg("XDG_CONFIG_HOME", ".config")};
}

// The identifier must be relative: joining an absolute path would replace the root.
std::filesystem::path PathService::app_data_dir() const { return roots_.data_home / identifier_; }
std::filesystem::path PathService::app_cache_dir() const { return roots_.cache_home / identifier_; }
std::filesystem::path PathService::user_cache_dir() const { return roots_.cache_home; }
std::filesystem::path PathService::config_dir() const { return roots_.config_home; }
// Looked up anew at each call, even when explicit roots were given.
std::filesystem::path PathService::home_dir() const { return home(); }

}  // namespace platform
