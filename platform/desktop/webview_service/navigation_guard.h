// Keeps a web view that shows a page from elsewhere from navigating into the
// application's own content, except to the few locations named here. A page
// of another site that could open any location of the content could make
// the content act on its behalf; this names the doors it may use.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace platform {

struct NavigationDoors {
  std::string origin;                 // the protected origin, e.g. "app://localhost"
  std::vector<std::string> exact;     // locations admitted as they stand
  std::vector<std::string> prefixes;  // locations admitted when they begin so
};

// Whether the view showing `from` (empty: nothing shown yet) may go to `to`.
// Navigations that stay outside the origin, or start inside it or from no
// page at all, are admitted; those from elsewhere into it only through a door.
bool navigation_admitted(const NavigationDoors& doors, const std::string& from, const std::string& to);

// Applies the rule to every navigation of the view's main frame from now on.
void guard_navigation(WebKitWebView* view, NavigationDoors doors);

}  // namespace platform
