/*
 * Answers the calls by which a page makes and lists windows, asks for the place and size of a web
 * view, or toggles its developer tools. handle picks the command; for a new window, create_window
 * checks the label, descriptor_from turns the JSON options into a WindowDescriptor, and the window
 * manager gets it only when those checks have passed. A std::exception thrown on the way becomes a
 * rejection carrying its text, so the checks can simply throw.
 */
#include "platform/desktop/webview_service/webview_service.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "platform/core/main_queue.h"
#include "platform/bridge/call_arguments.h"
#include "platform/desktop/window/window_manager.h"

namespace platform {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxLabel = 128;
constexpr double kMaxSide = 32767;
// A refusal is reported a moment after the call is answered: a page asks for
// a window and then registers its receiver for the refusal through the new
// handle, and that registration is still on its way when the call arrives.
constexpr double kRefusalReportDelaySeconds = 0.25;

// An absent or null option gives nullopt, which lets the caller tell "not given" from a number.
// Fractions are rounded to the nearest whole, halves away from zero: 800.5 becomes 801.
std::optional<int> optional_side(const bridge::Call& call, const json& options, const char* key, double min) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null()) return std::nullopt;
  return static_cast<int>(std::lround(args::number_in(*it, call, std::string("options.") + key, min, kMaxSide)));
}

// Only JSON true and false count: 1 or "true" throws instead of being converted. Absent and null
// both give the fallback.
bool optional_flag(const bridge::Call& call, const json& options, const char* key, bool fallback) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw args::ArgumentError(args::describe(call, std::string("options.") + key, "expected true or false"));
  return it->get<bool>();
}

std::string scheme_of(const std::string& uri) {
  char* scheme = g_uri_parse_scheme(uri.c_str());
  std::string out = scheme ? scheme : "";
  g_free(scheme);
  return out;
}

}  // namespace

WebViewService::WebViewService(WindowManager& windows, MainQueue& main_queue, WebViewServiceOptions options,
                               bridge::EventBus& events)
    : windows_(windows), main_queue_(main_queue), options_(std::move(options)), events_(events) {}

// The length is counted in bytes. The ASCII test does not depend on the locale, so a letter
// outside ASCII is refused whatever the language of the system.
bool WebViewService::valid_label(const std::string& label) {
  if (label.empty() || label.size() > kMaxLabel) return false;
  for (unsigned char c : label)
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  return true;
}

std::string WebViewService::resolve_location(const std::string& content_base, const std::string& url) {
  // The length 4 is needed because the set begins with a NUL, which would otherwise end it at
  // once. A NUL in url must be caught here, as c_str() below would silently cut the text at it.
  if (url.find_first_of(std::string("\0\r\n\t", 4)) != std::string::npos) return {};
  GError* error = nullptr;
  gchar* resolved = g_uri_resolve_relative(content_base.c_str(), url.c_str(), G_URI_FLAGS_NONE, &error);
  if (!resolved) {
    g_clear_error(&error);
    return {};
  }
  std::string out = resolved;
  g_free(resolved);
  // Only pages of the content itself or of the web: no local files, no
  // script or data locations.
  const std::string scheme = scheme_of(out);
  // The check is made on the resolved text, because a relative url has no scheme until the base
  // has lent it one.
  if (scheme != scheme_of(content_base) && scheme != "http" && scheme != "https") return {};
  return out;
}

// Builds the description of a window from untyped options and throws at the first one that does
// not fit. Options it does not know are ignored. The label is taken as given, so the caller must
// have checked it.
WindowDescriptor WebViewService::descriptor_from(const bridge::Call& call, const std::string& label,
                                                 const json& options, const std::string& content_base) {
  if (!options.is_null() && !options.is_object())
    throw args::ArgumentError(args::describe(call, "options", "expected an object"));
  // Null options act like an empty object. Binding to a const reference keeps the temporary alive
  // until the function returns.
  const json& o = options.is_object() ? options : json::object();
  WindowDescriptor d;
  d.label = label;
  std::string url;
  if (auto it = o.find("url"); it != o.end() && !it->is_null()) {
    if (!it->is_string() || it->get_ref<const std::string&>().size() > args::kMaxTextBytes)
      throw args::ArgumentError(args::describe(call, "options.url", "expected a text"));
    url = it->get<std::string>();
  }
  d.url = resolve_location(content_base, url);
  if (d.url.empty()) throw args::ArgumentError(args::describe(call, "options.url", "not a location a window may show"));
  if (auto it = o.find("title"); it != o.end() && !it->is_null()) {
    if (!it->is_string() || it->get_ref<const std::string&>().size() > 4096)
      throw args::ArgumentError(args::describe(call, "options.title", "expected a text"));
    d.title = it->get<std::string>();
  }
  // Width and height keep the descriptor's defaults when not given, while the limits and the
  // position below stay unset.
  if (auto w = optional_side(call, o, "width", 1)) d.width = *w;
  if (auto h = optional_side(call, o, "height", 1)) d.height = *h;
  d.min_width = optional_side(call, o, "minWidth", 1);
  d.min_height = optional_side(call, o, "minHeight", 1);
  d.max_width = optional_side(call, o, "maxWidth", 1);
  d.max_height = optional_side(call, o, "maxHeight", 1);
  // Positions may be negative, down to -32767, unlike the sizes above, which start at 1.
  d.x = optional_side(call, o, "x", -kMaxSide);
  d.y = optional_side(call, o, "y", -kMaxSide);
  // Passing each field as its own fallback keeps the descriptor's default in one place.
  d.center = optional_flag(call, o, "center", d.center);
  d.resizable = optional_flag(call, o, "resizable", d.resizable);
  d.visible = optional_flag(call, o, "visible", d.visible);
  d.focus = optional_flag(call, o, "focus", d.focus);
  d.decorations = optional_flag(call, o, "decorations", d.decorations);
  d.transparent = optional_flag(call, o, "transparent", d.transparent);
  d.shadow = optional_flag(call, o, "shadow", d.shadow);
  d.skip_taskbar = optional_flag(call, o, "skipTaskbar", d.skip_taskbar);
  d.fullscreen = optional_flag(call, o, "fullscreen", d.fullscreen);
  d.maximized = optional_flag(call, o, "maximized", d.maximized);
  d.maximizable = optional_flag(call, o, "maximizable", d.maximizable);
  d.minimizable = optional_flag(call, o, "minimizable", d.minimizable);
  d.closable = optional_flag(call, o, "closable", d.closable);
  d.always_on_top = optional_flag(call, o, "alwaysOnTop", d.always_on_top);
  d.always_on_bottom = optional_flag(call, o, "alwaysOnBottom", d.always_on_bottom);
  d.visible_on_all_workspaces = optional_flag(call, o, "visibleOnAllWorkspaces", d.visible_on_all_workspaces);
  return d;
}

void WebViewService::create_window(const bridge::Call& call, const bridge::Responder& respond) {
  const std::string label = args::text(call, "label");
  if (!valid_label(label))
    throw args::ArgumentError(args::describe(call, "label", "1 to 128 letters, digits and - / : _"));
  const json* options = args::find(call, "options");
  const WindowDescriptor descriptor =
      descriptor_from(call, label, options ? *options : json(nullptr), options_.content_base);
  const Result<Window*> made = windows_.create(descriptor);
  if (made) return respond.resolve(nullptr);
  // A refusal by the window manager is told twice: as the rejection of this call, and later as an
  // event addressed to the asking view under the new window's label.
  const std::string error = made.message();
  respond.reject(error);
  // The task runs after this call has ended, so it takes copies of the label, the text and the
  // view handle. It holds the event bus by pointer and not the service: the bus must still exist
  // when the delay is over.
  main_queue_.async_after(kRefusalReportDelaySeconds, [events = &events_, view = call.origin.web_view, label, error] {
    events->emit_to_handle(view, label, bridge::kWindowCreatedErrorEvent, error);
  });
}

void WebViewService::handle(const bridge::Call& call, const bridge::Scope&, const bridge::Responder& respond) {
  try {
    const std::string& command = call.command;
    if (command == "create_window") return create_window(call, respond);
    if (command == "list") return respond.resolve(windows_.labels());
    // Unknown commands are turned away before the label is read, so they get this message and not
    // a complaint about a missing label.
    if (command != "toggle_devtools" && command != "position" && command != "size")
      return respond.reject("unknown command `" + command + "` of the web-view service");
    const std::string label = args::text(call, "label");
    Window* window = windows_.get(label);
    if (!window) return respond.reject("web view not found: " + label);
    GtkWidget* view = GTK_WIDGET(window->web_view());
    // GTK allocations are in logical pixels; times the scale factor they become device pixels, so
    // a view of 800 by 600 at scale 2 reports 1600 by 1200. The position is that of the view
    // inside its window, not on the screen.
    const int scale = gtk_widget_get_scale_factor(view);
    GtkAllocation area;
    gtk_widget_get_allocation(view, &area);
    if (command == "position") return respond.resolve({{"x", area.x * scale}, {"y", area.y * scale}});
    if (command == "size") return respond.resolve({{"width", area.width * scale}, {"height", area.height * scale}});
    WebKitSettings* settings = webkit_web_view_get_settings(window->web_view());
    if (!webkit_settings_get_enable_developer_extras(settings))
      return respond.reject("the developer tools are not enabled in this build");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(window->web_view());
    // An inspector in a window of its own is not attached but still has a web view, so both are
    // asked to tell whether it is open.
    if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    respond.resolve(nullptr);
  } catch (const std::exception& e) {
    respond.reject(e.what());
  }
}

}  // namespace platform
