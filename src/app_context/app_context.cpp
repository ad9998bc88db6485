/*
 * Reads the compiled-in JSON manifest into an AppConfig and joins it with the embedded assets, the
 * page permissions and the default icon to form the AppContext. parse_manifest hands each entry of
 * "windows" to window_from; a missing required key or a value of the wrong type raises a JSON
 * exception, which parse_manifest turns into std::runtime_error. app_content_origin and
 * app_identifier parse the manifest text on their own, so neither needs an AppContext.
 */
#include "src/app_context/app_context.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "src/app_context/build/default_window_icon.h"
#include "tools/asset-embedder/embedded_assets.h"

namespace vormix {
namespace {

using nlohmann::json;

// An absent key and an explicit null both give the fallback. A value of the wrong type still
// throws, so a width of "wide" is an error and does not become 800.
template <typename T>
T field(const json& object, const char* key, T fallback) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? fallback : it->get<T>();
}

// Keeps "not given" apart from zero: "x": 0 gives 0, while a missing or null "x" gives nullopt.
std::optional<int> optional_int(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return it->get<int>();
}

platform::WindowDescriptor window_from(const json& w, const std::string& origin) {
  platform::WindowDescriptor d;
  d.label = w.at("label").get<std::string>();
  d.url = origin + "/" + field<std::string>(w, "url", "index.html");
  d.title = field<std::string>(w, "title", "");
  d.width = field<int>(w, "width", 800);
  d.height = field<int>(w, "height", 600);
  d.min_width = optional_int(w, "minWidth");
  d.min_height = optional_int(w, "minHeight");
  d.max_width = optional_int(w, "maxWidth");
  d.max_height = optional_int(w, "maxHeight");
  d.x = optional_int(w, "x");
  d.y = optional_int(w, "y");
  d.center = field<bool>(w, "center", false);
  d.resizable = field<bool>(w, "resizable", true);
  d.visible = field<bool>(w, "visible", true);
  d.focus = field<bool>(w, "focus", true);
  d.decorations = field<bool>(w, "decorations", true);
  d.transparent = field<bool>(w, "transparent", false);
  // The see-through window, the palette, shows a white panel with rounded
  // corners; where nothing composites, its window is white all over.
  if (d.transparent) d.opaque_look = platform::OpaqueLook{0xffffff};
  d.shadow = field<bool>(w, "shadow", true);
  d.skip_taskbar = field<bool>(w, "skipTaskbar", false);
  d.fullscreen = field<bool>(w, "fullscreen", false);
  d.maximized = field<bool>(w, "maximized", false);
  d.maximizable = field<bool>(w, "maximizable", true);
  d.minimizable = field<bool>(w, "minimizable", true);
  d.closable = field<bool>(w, "closable", true);
  d.always_on_top = field<bool>(w, "alwaysOnTop", false);
  d.always_on_bottom = field<bool>(w, "alwaysOnBottom", false);
  d.visible_on_all_workspaces = field<bool>(w, "visibleOnAllWorkspaces", false);
  return d;
}

// Called from build_app_context and not from parse_manifest, which takes any string as the
// version; a malformed one fails only here.
platform::SemVer parse_version(const std::string& text) {
  try {
    return platform::SemVer::parse(text);
  } catch (const platform::UpdaterError&) {
    throw std::runtime_error("the manifest's version is not a semantic version: " + text);
  }
}

}  // namespace

AppConfig parse_manifest(const std::string& json_text) {
  try {
    const json m = json::parse(json_text);
    AppConfig c;
    c.product_name = m.at("productName").get<std::string>();
    c.version = m.at("version").get<std::string>();
    c.identifier = m.at("identifier").get<std::string>();
    c.app_content_origin = m.at("appContentOrigin").get<std::string>();
    // The origin must be read before this loop, since each window's URL is built from it.
    for (const auto& w : m.at("windows")) c.windows.push_back(window_from(w, c.app_content_origin));
    // The main window's page binds the global shortcuts, and their presses
    // go to it: closed by the user, the window only hides, so the palette's
    // own shortcut keeps working. The tray makes a fresh one in its place.
    for (auto& window : c.windows)
      if (window.label == "main") window.hide_on_close = true;

    const json& security = m.at("security");
    std::vector<std::pair<std::string, std::string>> directives;
    // Each directive's sources must be a single string; an array throws. The JSON object keeps its
    // keys sorted, so the directives arrive in alphabetical order, whatever their order in the
    // manifest.
    for (const auto& [name, sources] : security.at("csp").items()) directives.emplace_back(name, sources.get<std::string>());
    c.csp = platform::ContentSecurityPolicy::from_source_lists(directives);
    const json& asset_protocol = security.at("assetProtocol");
    c.asset_scope.allow = asset_protocol.at("scope").at("allow").get<std::vector<std::string>>();
    c.asset_scope.deny = asset_protocol.at("scope").at("deny").get<std::vector<std::string>>();

    c.updater.endpoints = m.at("updater").at("endpoints").get<std::vector<std::string>>();
    c.updater.pubkey = m.at("updater").at("pubkey").get<std::string>();
    c.updater.current_version = c.version;
    c.shell_open_pattern = m.at("shell").at("open").get<std::string>();
    return c;
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("the compiled-in manifest is malformed: ") + e.what());
  }
}

AppContext build_app_context() {
  AppContext context;
  context.config = parse_manifest(compiled_manifest());
  // Parsed a second time because AppConfig does not carry the "package" section. A syntax error
  // has already been thrown by parse_manifest above.
  const json package = json::parse(compiled_manifest()).at("package");
  context.package.name = package.at("name").get<std::string>();
  context.package.version = parse_version(context.config.version);
  context.package.package_name = package.at("packageName").get<std::string>();
  // Only the address is kept, so the table must outlive the context.
  context.assets = &embedded_assets();
  context.permissions = page_permissions();
  context.default_window_icon.width = build::kDefaultWindowIconWidth;
  context.default_window_icon.height = build::kDefaultWindowIconHeight;
  // The pixels are copied out of the generated array, four bytes each: a 32 x 32 icon takes 4096
  // bytes.
  context.default_window_icon.pixels.assign(std::begin(build::kDefaultWindowIconRgba),
                                            std::end(build::kDefaultWindowIconRgba));
  return context;
}

const std::string& app_content_origin() {
  // Parsed at the first call and kept until the program ends, so the reference stays valid. If
  // parsing throws, the static stays unset and the next call tries again.
  static const std::string origin = parse_manifest(compiled_manifest()).app_content_origin;
  return origin;
}

// The whole text must be valid JSON, but no key other than "identifier" is looked at. Nothing is
// kept, so each call parses anew.
std::string app_identifier() {
  try {
    return json::parse(compiled_manifest()).at("identifier").get<std::string>();
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("the compiled-in manifest is malformed: ") + e.what());
  }
}

}  // namespace vormix
