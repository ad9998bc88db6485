/*
 * Keeps a view on its current page when a navigation would lead into the protected content without
 * leave. guard_navigation hangs a handler on the view's decide-policy signal; the handler passes
 * the current and the target URI to navigation_admitted, which compares them with the doors stored
 * beside the handler.
 */
#include "platform/desktop/webview_service/navigation_guard.h"

#include <algorithm>

#include "platform/core/origin.h"

namespace platform {

namespace {

// Whether `uri` leads into the protected content: its origin, or any other
// form of its scheme (with user info, a port or another host), which no
// page of elsewhere has reason to open.
bool leads_inside(const NavigationDoors& doors, const std::string& uri) {
  if (origin_of_uri(uri) == doors.origin) return true;
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  const std::string::size_type sep = doors.origin.find("://");
  const bool same_scheme = scheme && sep != std::string::npos &&
                           g_ascii_strcasecmp(scheme, doors.origin.substr(0, sep).c_str()) == 0;
  g_free(scheme);
  return same_scheme;
}

}  // namespace

bool navigation_admitted(const NavigationDoors& doors, const std::string& from, const std::string& to) {
  if (!leads_inside(doors, to)) return true;
  if (from.empty() || from == "about:blank" || origin_of_uri(from) == doors.origin) return true;
  if (std::find(doors.exact.begin(), doors.exact.end(), to) != doors.exact.end()) return true;
  return std::any_of(doors.prefixes.begin(), doors.prefixes.end(),
                     [&](const std::string& p) { return to.size() > p.size() && to.compare(0, p.size(), p) == 0; });
}

namespace {

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* to = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* from = webkit_web_view_get_uri(view);
  // FALSE leaves the decision to WebKit's further handling; TRUE below ends it as refused.
  if (!to || navigation_admitted(*static_cast<NavigationDoors*>(data), from ? from : "", to)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void guard_navigation(WebKitWebView* view, NavigationDoors doors) {
  // The signal connection owns this copy and deletes it when the handler is disconnected or the
  // view goes away.
  auto* kept = new NavigationDoors(std::move(doors));
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), kept,
                        [](gpointer data, GClosure*) { delete static_cast<NavigationDoors*>(data); },
                        static_cast<GConnectFlags>(0));
}

}  // namespace platform
