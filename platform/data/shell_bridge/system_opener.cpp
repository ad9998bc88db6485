/*
 * Sorts a target into a web or mail link, another URL or a local file, and hands what its source
 * permits to GIO. The order in open_with_system matters: the open pattern first, then the source
 * rule, then the kind of target. URLs go to the default handler of their scheme, local files only
 * through the desktop entry checks, and both end in launch. Failures are thrown as
 * ShellBridgeError.
 */
#include "platform/data/shell_bridge/system_opener.h"

#include "platform/core/private_files.h"
#include "platform/data/shell_bridge/shell_scope.h"
#include "platform/data/shell_bridge/trusted_desktop_entries.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <regex>

namespace platform {
namespace {

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectDeleter {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct GFreeDeleter {
  void operator()(gchar* s) const { g_free(s); }
};

// Takes ownership of error, which may be null when no handler was found. The message is copied
// into the exception before owned frees it.
[[noreturn]] void fail(const std::string& target, GError* error) {
  std::unique_ptr<GError, GErrorDeleter> owned(error);
  throw ShellBridgeError("cannot open " + target + ": " +
                         (error ? error->message : "no application can open it"));
}

// Starts `app` (with `uri`, when given) as the user's program: with the
// user's file mask, not the private one of this process.
void launch(GAppInfo* app, const char* uri, const std::string& target) {
  std::unique_ptr<GAppLaunchContext, GObjectDeleter> context(g_app_launch_context_new());
  GList* uris = uri ? g_list_append(nullptr, const_cast<char*>(uri)) : nullptr;
  GError* error = nullptr;
  // Only the desktop call takes a setup function, which runs in the child before the program
  // starts, so the mask is restored there and this process keeps its own.
  const bool ok = G_IS_DESKTOP_APP_INFO(app)
                      ? g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(app), uris, context.get(),
                                                                  G_SPAWN_SEARCH_PATH, &restore_user_file_mask,
                                                                  nullptr, nullptr, nullptr, &error)
                      : g_app_info_launch_uris(app, uris, context.get(), &error);
  g_list_free(uris);
  if (!ok) fail(target, error);
}

void launch_desktop_entry(const std::string& target, const std::string& path) {
  // The folder is checked before the entry is parsed, so a file from elsewhere is refused without
  // being loaded as an entry.
  if (!in_applications_folder(path))
    throw ShellBridgeError("cannot open " + target +
                           ": a desktop entry is launched only from an applications folder");
  std::unique_ptr<GDesktopAppInfo, GObjectDeleter> info(
      g_desktop_app_info_new_from_filename(path.c_str()));
  if (!info) throw ShellBridgeError("cannot open " + path + ": not a valid desktop entry");
  launch(G_APP_INFO(info.get()), nullptr, path);
}

// A URL goes to the default handler of its scheme.
void launch_uri(const std::string& target, const std::string& scheme) {
  std::unique_ptr<GAppInfo, GObjectDeleter> app(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!app) fail(target, nullptr);
  launch(app.get(), target.c_str(), target);
}

// A local file is opened only as an application.
void open_local_file(const std::string& target, const std::string& path) {
  if (!is_desktop_entry(path))
    throw ShellBridgeError("cannot open " + target +
                           ": a local file is opened only when it is a desktop entry in an applications folder");
  launch_desktop_entry(target, path);
}

bool is_link_scheme(const char* scheme) {
  return std::any_of(std::begin(kLinkSchemes), std::end(kLinkSchemes),
                     [&](const char* link) { return g_ascii_strcasecmp(scheme, link) == 0; });
}

[[noreturn]] void refuse_scheme(const std::string& target, const std::string& scheme) {
  std::string allowed;
  // Grows to "https:, http:, mailto:"; the separator is left out while the text is still empty.
  for (const char* link : kLinkSchemes) allowed += std::string(allowed.empty() ? "" : ", ") + link + ":";
  throw ShellBridgeError("refused to open " + target + ": the scheme " + scheme +
                         ": is not opened from here (only " + allowed + ")");
}

}  // namespace

void open_with_system(const std::string& target, const std::string& pattern, OpenSource source) {
  bool matches = false;
  try {
    // A pattern that does not compile leaves matches false, so it admits nothing.
    matches = std::regex_match(target, std::regex(pattern));
  } catch (const std::regex_error&) {
    matches = false;
  }
  if (!matches || target.find('\0') != std::string::npos)
    throw ShellBridgeError("target not allowed by the open pattern: " + target);

  const bool user = source == OpenSource::kUser;
  if (!target.empty() && target.front() == '/') {
    // A bare absolute path has no scheme, so it is refused under the name file, as a file URL
    // would be.
    if (!user) refuse_scheme(target, "file");
    return open_local_file(target, target);
  }
  std::unique_ptr<gchar, GFreeDeleter> scheme(g_uri_parse_scheme(target.c_str()));
  if (!scheme) throw ShellBridgeError("cannot open " + target + ": not an absolute path or a URL");
  const std::string name = std::unique_ptr<gchar, GFreeDeleter>(g_ascii_strdown(scheme.get(), -1)).get();
  if (!user && !is_link_scheme(scheme.get())) refuse_scheme(target, name);
  if (name == "file") {
    std::unique_ptr<gchar, GFreeDeleter> path(g_filename_from_uri(target.c_str(), nullptr, nullptr));
    if (!path) throw ShellBridgeError("cannot open " + target + ": not a valid file URL");
    return open_local_file(target, path.get());
  }
  launch_uri(target, name);
}

}  // namespace platform
