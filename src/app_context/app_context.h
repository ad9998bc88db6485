// The application context: everything the program says about itself,
// compiled in and built once at start (`build_app_context`), then only read.
#pragma once

#include <string>
#include <vector>

#include "platform/data/assets/asset_table.h"
#include "platform/data/assets/content_security_policy.h"
#include "platform/data/updater/semver.h"
#include "platform/data/updater/updater.h"
#include "platform/desktop/image/rgba_image.h"
#include "platform/desktop/window/window_descriptor.h"
#include "src/app_context/permissions.h"

namespace vormix {

struct PackageRecord {
  std::string name;
  platform::SemVer version;
  std::string package_name;
};

struct AssetScopeConfig {
  std::vector<std::string> allow;  // globs with "$CACHE" and "$RESOURCE" still unresolved
  std::vector<std::string> deny;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string app_content_origin;  // e.g. "vormix://localhost"
  std::vector<platform::WindowDescriptor> windows;  // URLs already absolute
  platform::ContentSecurityPolicy csp;
  AssetScopeConfig asset_scope;
  platform::UpdaterConfig updater;  // endpoints, key and current version of the manifest
  std::string shell_open_pattern;
};

struct AppContext {
  AppConfig config;
  const platform::AssetTable* assets = nullptr;
  platform::bridge::PermissionTable permissions;
  platform::RgbaImage default_window_icon;  // 32 x 32 RGBA
  PackageRecord package;
};

// Reads the compiled-in manifest. Throws std::runtime_error when the
// manifest does not say what the program needs (a build fault).
AppConfig parse_manifest(const std::string& json_text);

// The compiled-in manifest text.
const std::string& compiled_manifest();

AppContext build_app_context();

// The app content origin of the compiled-in manifest ("vormix://localhost").
const std::string& app_content_origin();

// The identifier of the compiled-in manifest, read without building the
// rest of the context (a second launch needs nothing more).
std::string app_identifier();

}  // namespace vormix
