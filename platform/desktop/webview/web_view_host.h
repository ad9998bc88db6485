// The web views of an application: one shared WebKitWebContext whose website
// data (local storage, cookies, caches) persists under the application's data
// directory, the custom URI schemes it serves, and the hooks that code outside
// the platform layer attaches to every web view.
//
// Every function here runs on the main (GTK) thread.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/origin.h"
#include "platform/desktop/webview/scheme_server.h"
#include "platform/desktop/webview/uri_scheme.h"

namespace platform {

struct WebViewHostOptions {
  std::filesystem::path data_dir;   // website data (local storage, IndexedDB, ...)
  std::filesystem::path cache_dir;  // HTTP and other disposable caches
  // Test builds only: lets WebKitWebDriver drive the web views and copies page
  // console messages to standard output.
  bool automation = false;
};

class WebViewHost {
 public:
  // Called for every web view right after it is made and before it loads its
  // first page, with the label of the window that holds it. A bridge attaches
  // its script message handlers to the view's user content manager here.
  using CreatedCallback = std::function<void(WebKitWebView*, const std::string& label)>;
  // Called on every load start and load finish of every web view.
  using PageLoadHook = std::function<void(WebKitWebView*, WebKitLoadEvent)>;
  // Called when the web process of a view ended without being asked to (it
  // crashed, was killed or went over its memory limit), before the view's
  // page is loaded again, with the label of the window that holds it.
  using TerminatedCallback = std::function<void(WebKitWebView*, const std::string& label)>;

  // A view whose web process ends is loaded again (WebKit starts a new
  // process), at most this many times within a minute; after that it shows
  // a page that says so instead.
  static constexpr std::size_t kRestartsPerMinute = 3;

  explicit WebViewHost(WebViewHostOptions options);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  WebKitWebContext* context() const { return context_; }
  WebKitWebsiteDataManager* data_manager() const;

  // Serves `scheme`:// URIs from `handler`, which runs on worker threads
  // (see SchemeServer). Register before any web view exists.
  void register_uri_scheme(const std::string& scheme, UriSchemeHandler handler,
                           UriSchemeOptions options = {});

  void on_web_view_created(CreatedCallback callback);
  void on_web_process_terminated(TerminatedCallback callback);
  // Test builds: WebKitWebDriver asks for a new top-level browsing context;
  // the factory makes a window and returns its web view.
  void set_automation_view_factory(std::function<WebKitWebView*()> factory);
  void set_page_load_hook(PageLoadHook hook);

  // Makes a web view for the window `label`. A transparent view paints no
  // background of its own, so a transparent window shows what lies behind it.
  // Until stop_sharing_web_process(), every new view shares the web process
  // of the first one still alive; after it, each gets a process of its own.
  WebKitWebView* create_web_view(const std::string& label, bool transparent);
  // The application's own windows, made at start, show its own pages of one
  // origin: they need no isolation from each other, and one web process
  // instead of one each saves its whole footprint. Windows made later (one
  // that signs in on another site, a WebDriver session's) are kept apart.
  void stop_sharing_web_process();

  // The label of the window holding `view`; empty for a view this host did not make.
  static std::string label_of(WebKitWebView* view);
  // The origin (see origin.h) of the page shown in `view` ("" when it shows none).
  static std::string origin_of(WebKitWebView* view);

 private:
  // A view of this host still alive (a new reference), or null.
  WebKitWebView* live_view() const;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);

  WebViewHostOptions options_;
  WebKitWebContext* context_ = nullptr;
  std::vector<CreatedCallback> created_callbacks_;
  std::vector<TerminatedCallback> terminated_callbacks_;
  PageLoadHook page_load_hook_;
  std::function<WebKitWebView*()> automation_view_factory_;
  std::vector<SchemeServer*> schemes_;  // kept for the life of the process
  std::vector<GWeakRef*> views_;  // to detach the hooks from views that outlive the host
  bool share_web_process_ = true;
};

}  // namespace platform
