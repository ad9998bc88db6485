// The rules of the single-sign-on window: its descriptor, the navigation
// doors into the application's content, which stored site data stays, and
// the hand-over script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/webview_service/navigation_guard.h"
#include "platform/desktop/webview_service/website_data_removal.h"
#include "src/commands/oauth.h"

namespace {

// The descriptor opens the window on the application's own content, and the doors then decide how
// a foreign site shown in it may come back. Both are built from the same origin text, which has no
// slash at its end.
TEST(OAuthWindow, DescriptorAndNavigationDoors) {
  const std::string app = "vormix://localhost";
  const auto d = vormix::oauth_window_descriptor(app);
  EXPECT_EQ(d.label, "oauth-window");
  EXPECT_EQ(d.url, "vormix://localhost/index.html#/oauth/google");
  EXPECT_EQ(d.title, "Authentication - SSO");
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.height, 720);
  EXPECT_TRUE(d.visible && d.decorations && d.resizable);

  // The first list holds addresses that must match whole, so "failurex" is refused. The second
  // holds prefixes that need something after them, so a success address with an empty token is
  // refused.
  const platform::NavigationDoors doors{app, {app + "/#/oauth/failure"}, {app + "/#/oauth/success?access_token="}};
  const std::string site = "http://127.0.0.1:3000/oauth/google_oauth2/callback";
  struct Case {
    std::string from, to;
    bool admitted;
  };
  for (const Case& c : std::vector<Case>{
           {site, app + "/#/oauth/success?access_token=abc.DEF", true},
           {site, app + "/#/oauth/failure", true},
           {site, app + "/#/oauth/success?access_token=", false},
           {site, app + "/#/oauth/failurex", false},
           {site, app + "/#/settings", false},
           {site, app + "/index.html#/oauth/success?access_token=abc", false},
           {site, app + "/assets/x.js", false},
           // Other spellings of the content's origin are the content too.
           {site, "VORMIX://LOCALHOST/index.html#/settings", false},
           {site, "vormix://LocalHost/#/settings", false},
           {site, "Vormix://localhost/#/oauth/failure", false},
           {site, "vormix://user@localhost/#/settings", false},
           {site, "vormix://localhost:8080/#/settings", false},
           {site, "vormix://elsewhere/#/settings", false},
           {"HTTP://127.0.0.1:3000/x", app + "/#/settings", false},
           {"VORMIX://LocalHost/index.html#/oauth/google", app + "/#/settings", true},
           {site, "https://accounts.example.com/signin", true},
           {app + "/index.html#/oauth/google", "http://localhost:3000/oauth/google_oauth2/init", true},
           {app + "/index.html#/oauth/google", app + "/#/settings", true},
           {"", app + "/index.html#/oauth/google", true},
       })
    EXPECT_EQ(platform::navigation_admitted(doors, c.from, c.to), c.admitted) << c.from << " -> " << c.to;
}

TEST(OAuthWindow, OnlyTheAppContentOriginsOwnRecordStays) {
  struct Case {
    std::string record, origin;
    bool belongs;
  };
  // A record belongs if it is the origin's host or a parent domain that begins at a dot; the port
  // plays no part. For app.example.com, "example.com" fits, while "ample.com" is a mere ending of
  // the text and does not.
  for (const Case& c : std::vector<Case>{
           {"localhost", "vormix://localhost", false},  // the store names no record after a custom scheme
           {"127.0.0.1", "vormix://localhost", false},
           {"localhost", "http://localhost:3000", true},
           {"example.com", "https://app.example.com", true},
           {"ample.com", "https://app.example.com", false},
           {"", "https://app.example.com", false},
       })
    EXPECT_EQ(platform::record_belongs_to(c.record, c.origin), c.belongs) << c.record << " / " << c.origin;
}

// The function takes no arguments, so no token can be written into the script. The two paths
// searched for are the tails of the doors in DescriptorAndNavigationDoors and must change together
// with them.
TEST(OAuthWindow, TheHandOverScriptIsConstantText) {
  const std::string script = vormix::hand_over_script();
  // The parts include their double quotes, so each must appear as a complete literal and not as a
  // piece of a longer one.
  for (const char* part : {"\"vormix-oauth-success\"", "\"vormix-oauth-access-token\"", "\"true\"",
                           "\"/#/oauth/success?access_token=\"", "\"/#/oauth/failure\"", "\"Something went wrong!\""})
    EXPECT_NE(script.find(part), std::string::npos) << part;
}

}  // namespace
