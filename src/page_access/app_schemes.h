// The two URI schemes the web views of the program load from: the app
// content origin (the embedded pages) and the asset protocol (local files
// inside the manifest's scope).
#pragma once

#include "platform/desktop/app/application.h"
#include "platform/data/assets/asset_protocol.h"
#include "platform/core/paths.h"
#include "src/app_context/app_context.h"

namespace vormix {

// The manifest's scope globs with "$CACHE" (the user's cache folder),
// "$RESOURCE" (the program's resource folder) and "$HOME" resolved.
platform::AssetScope resolve_asset_scope(const AssetScopeConfig& config, const platform::PathService& paths);

// Whether the asset protocol answers `request`: only the web views of the
// manifest's windows (the palette and the main window) while they show the
// app's own content. Other views (the sign-in window, which shows other
// sites) would otherwise read any image under the cache folder and learn
// which files exist there.
bool asset_request_admitted(const platform::UriSchemeRequest& request, const AppConfig& config);

// The resource folder: "resources" beside the executable.
std::filesystem::path resource_dir();

// Registers both schemes; `context` is read when a request arrives.
void register_app_schemes(platform::Application& app, const AppContext& context);

}  // namespace vormix
