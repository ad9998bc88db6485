#include "platform/desktop/webview/web_view_host.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <utility>

#include "platform/desktop/webview/restart_budget.h"

namespace platform {

namespace {

constexpr const char* kLabelKey = "platform-window-label";

// How often a web process measures its own memory footprint to decide
// whether to free caches. WebKit's default, every 30 s, wakes each web
// process for about 25 ms; the pages served here are local and small.
constexpr double kWebProcessMemoryPollSeconds = 600;

constexpr const char* kRestartsKey = "platform-web-process-restarts";

// What a view shows once its page has ended too often to be loaded again.
constexpr const char* kStoppedPage = R"(<!doctype html>
<meta charset="utf-8">
<body style="margin:0;height:100vh;display:flex;align-items:center;justify-content:center;
             font:15px system-ui,sans-serif;background:#fff;color:#111">
<div style="max-width:32em;padding:24px;text-align:center">
<h1 style="font-size:18px">This window stopped working</h1>
<p>Its page ended unexpectedly several times within a minute and is not loaded again.
Quit the program and start it again to continue.</p>
</div>)";

RestartBudget& restarts_of(WebKitWebView* view) {
  auto* budget = static_cast<RestartBudget*>(g_object_get_data(G_OBJECT(view), kRestartsKey));
  if (!budget) {
    budget = new RestartBudget(WebViewHost::kRestartsPerMinute, std::chrono::minutes(1));
    g_object_set_data_full(G_OBJECT(view), kRestartsKey, budget,
                           [](gpointer p) { delete static_cast<RestartBudget*>(p); });
  }
  return *budget;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "ended abnormally";
}

}  // namespace

WebViewHost::WebViewHost(WebViewHostOptions options) : options_(std::move(options)) {
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(), nullptr);
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebProcessMemoryPollSeconds);
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                             "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  // Local pages loaded once: the smallest caches WebKit offers.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&WebViewHost::on_automation_started), this);
  }
}

WebViewHost::~WebViewHost() {
  // Views still alive (held elsewhere) stop calling into this host.
  for (GWeakRef* ref : views_) {
    if (GObject* view = G_OBJECT(g_weak_ref_get(ref))) {
      g_signal_handlers_disconnect_by_data(view, this);
      g_object_unref(view);
    }
    g_weak_ref_clear(ref);
    delete ref;
  }
  g_signal_handlers_disconnect_by_data(context_, this);
  // The context and the scheme handlers may still be reached by WebKit's own
  // processes; both are kept for the life of the process.
}

WebKitWebsiteDataManager* WebViewHost::data_manager() const {
  return webkit_web_context_get_website_data_manager(context_);
}

void WebViewHost::register_uri_scheme(const std::string& scheme, UriSchemeHandler handler,
                                      UriSchemeOptions options) {
  auto* server = new SchemeServer(scheme, std::move(handler));
  schemes_.push_back(server);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &SchemeServer::on_request, server, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  if (options.secure) webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  if (options.cors_enabled) webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void WebViewHost::on_web_view_created(CreatedCallback callback) {
  created_callbacks_.push_back(std::move(callback));
}

void WebViewHost::on_web_process_terminated(TerminatedCallback callback) {
  terminated_callbacks_.push_back(std::move(callback));
}

void WebViewHost::set_page_load_hook(PageLoadHook hook) { page_load_hook_ = std::move(hook); }

void WebViewHost::set_automation_view_factory(std::function<WebKitWebView*()> factory) {
  automation_view_factory_ = std::move(factory);
}

WebKitWebView* WebViewHost::create_web_view(const std::string& label, bool transparent) {
  WebKitSettings* settings = webkit_settings_new();
  if (options_.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // These views never navigate back: keeping left pages alive only costs memory.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // A related view takes its context and automation from the view it is
  // related to (the same here), and WebKit refuses them given again.
  WebKitWebView* related = share_web_process_ ? live_view() : nullptr;
  auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                                      "user-content-manager", content, nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings",
                                                      settings, "user-content-manager", content,
                                                      "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                                      nullptr));
  if (related) g_object_unref(related);
  g_object_unref(settings);
  g_object_unref(content);
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(label.c_str()), g_free);
  if (transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(&WebViewHost::on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebViewHost::on_process_terminated), this);
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, view);
  views_.push_back(ref);
  for (const auto& callback : created_callbacks_) callback(view, label);
  return view;
}

void WebViewHost::stop_sharing_web_process() { share_web_process_ = false; }

WebKitWebView* WebViewHost::live_view() const {
  for (GWeakRef* ref : views_) {
    if (GObject* view = G_OBJECT(g_weak_ref_get(ref))) return WEBKIT_WEB_VIEW(view);
  }
  return nullptr;
}

void WebViewHost::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* host = static_cast<WebViewHost*>(self);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  if (host->page_load_hook_) host->page_load_hook_(view, event);
}

// Without this the view stays a flat panel for good, and with it every
// window that shared its process. Loading the page again starts a new
// process, and the page starts as it does at launch.
void WebViewHost::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the program asked for it
  auto* host = static_cast<WebViewHost*>(self);
  const std::string label = label_of(view);
  for (const auto& callback : host->terminated_callbacks_) callback(view, label);
  if (restarts_of(view).take(RestartBudget::Clock::now())) {
    std::cerr << "Web view \"" << label << "\": its web process " << termination_text(reason)
              << "; loading its page again in a new one" << std::endl;
    webkit_web_view_reload(view);
  } else {
    std::cerr << "Web view \"" << label << "\": its web process " << termination_text(reason) << " again, more than "
              << kRestartsPerMinute << " times within a minute; its page is not loaded again" << std::endl;
    webkit_web_view_load_html(view, kStoppedPage, nullptr);
  }
}

void WebViewHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, g_get_prgname() ? g_get_prgname() : "application");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&WebViewHost::on_automation_create_web_view), self);
}

WebKitWebView* WebViewHost::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* host = static_cast<WebViewHost*>(self);
  return host->automation_view_factory_ ? host->automation_view_factory_() : nullptr;
}

std::string WebViewHost::label_of(WebKitWebView* view) {
  if (!view) return {};
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label ? label : "";
}

std::string WebViewHost::origin_of(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? origin_of_uri(uri) : std::string();
}

}  // namespace platform
