/*
 * Answers the web views' requests for the app's own pages and for local files.
 * `register_app_schemes` installs one handler for each of the two schemes; both first reduce the
 * address to a path and refuse it when that fails. The asset handler also asks
 * `asset_request_admitted` about the requesting view, then serves the file within a scope resolved
 * on first use and shared by all later requests. Both handlers hold `context` by reference, so it
 * must outlive the application's use of them.
 */
#include "src/page_access/app_schemes.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/data/assets/app_content_server.h"
#include "platform/data/assets/local_request.h"

namespace vormix {
namespace {

// Copies the body into the other type's container but moves the headers and the file, which is why
// the response is taken by value.
platform::UriSchemeResponse to_scheme_response(platform::AssetResponse response) {
  platform::UriSchemeResponse out;
  out.status = response.status;
  out.headers = std::move(response.headers);
  out.body.assign(response.body.begin(), response.body.end());
  out.file = std::move(response.file);
  return out;
}

// The asset scope, resolved once from the running user's paths by whichever
// worker thread first needs it.
struct LazyScope {
  std::once_flag once;
  platform::AssetScope scope;
};

std::string replace_prefix(const std::string& glob, const std::string& variable, const std::filesystem::path& value) {
  if (glob.rfind(variable, 0) != 0) return glob;
  std::error_code ec;
  // Requested paths are compared in canonical form, so the roots must be too.
  const std::filesystem::path root = std::filesystem::weakly_canonical(value, ec);
  // `weakly_canonical` accepts a folder that does not exist yet; on any other error the unresolved
  // value is used.
  return (ec ? value : root).string() + glob.substr(variable.size());
}

}  // namespace

std::filesystem::path resource_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read, the folder is taken relative to the working directory.
  return ec ? std::filesystem::path("resources") : exe.parent_path() / "resources";
}

bool asset_request_admitted(const platform::UriSchemeRequest& request, const AppConfig& config) {
  // The empty check comes first so that a view without an origin is refused even if the configured
  // origin were empty too.
  if (request.view_origin.empty() || request.view_origin != config.app_content_origin) return false;
  return std::any_of(config.windows.begin(), config.windows.end(),
                     [&](const platform::WindowDescriptor& w) { return w.label == request.view_label; });
}

platform::AssetScope resolve_asset_scope(const AssetScopeConfig& config, const platform::PathService& paths) {
  // The three replacements can be chained because each glob starts with at most one variable; once
  // that is replaced, the later calls find no match at the start.
  auto resolve = [&](const std::string& glob) {
    std::string g = replace_prefix(glob, "$CACHE", paths.user_cache_dir());
    g = replace_prefix(g, "$RESOURCE", resource_dir());
    return replace_prefix(g, "$HOME", paths.home_dir());
  };
  platform::AssetScope scope;
  for (const auto& g : config.allow) scope.allow.push_back(resolve(g));
  for (const auto& g : config.deny) scope.deny.push_back(resolve(g));
  return scope;
}

void register_app_schemes(platform::Application& app, const AppContext& context) {
  const std::string scheme = context.config.app_content_origin.substr(0, context.config.app_content_origin.find(':'));
  // Both answer only requests addressed to "localhost" (see local_request.h).
  app.register_uri_scheme(scheme, [&context](const platform::UriSchemeRequest& request) {
    const auto path = platform::localhost_request_path(request.uri);
    if (!path) return platform::UriSchemeResponse{403, {{"Content-Type", "text/plain"}}, "", nullptr};
    return to_scheme_response(platform::serve_app_content(*context.assets, context.config.csp, *path));
  });
  // Held by a shared pointer because a `once_flag` can be neither copied nor moved into the
  // lambda.
  auto scope = std::make_shared<LazyScope>();
  app.register_uri_scheme("asset", [&context, scope](const platform::UriSchemeRequest& request) {
    const auto path = platform::localhost_request_path(request.uri);
    if (!path || !asset_request_admitted(request, context.config))
      return to_scheme_response(platform::refused_asset_request());
    // Threads that arrive during the first resolution wait for it to finish. The scope is not
    // changed afterwards, so it is read below without a lock.
    std::call_once(scope->once, [&] {
      scope->scope = resolve_asset_scope(context.config.asset_scope, platform::PathService(context.config.identifier));
    });
    std::optional<std::string_view> range;
    // Header names are compared without regard to case, as HTTP requires. If several Range headers
    // came, the last would win. The view points into the request's own header text, so it is valid
    // only while `request` lives.
    for (const auto& [name, value] : request.headers)
      if (g_ascii_strcasecmp(name.c_str(), "Range") == 0) range = value;
    return to_scheme_response(platform::serve_asset_file(scope->scope, *path, range));
  });
}

}  // namespace vormix
