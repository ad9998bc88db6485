// The one origin rule that the bridge, the navigation guard and the scheme
// handlers compare pages and requests by.
#include "platform/core/origin.h"

#include <gtest/gtest.h>

namespace {

TEST(OriginOfUri, TableOfCases) {
  struct Case {
    const char* uri;
    const char* origin;
  };
  const Case cases[] = {
      {"vormix://localhost/index.html#/oauth/google", "vormix://localhost"},
      {"app://localhost/index.html#/x", "app://localhost"},
      // Letter case of scheme and host does not make another origin.
      {"VORMIX://LocalHost/", "vormix://localhost"},
      {"vormix://LOCALHOST/index.html#/settings", "vormix://localhost"},
      {"HTTPS://Accounts.Example/x", "https://accounts.example"},
      // A scheme's default port is no port; another port is part of the origin.
      {"https://accounts.example:443/x", "https://accounts.example"},
      {"http://localhost:80/", "http://localhost"},
      {"http://localhost:3000/api", "http://localhost:3000"},
      {"https://example.org:8443/a?b", "https://example.org:8443"},
      {"vormix://localhost:8080/", "vormix://localhost:8080"},
      {"vormix://localhost:443/", "vormix://localhost:443"},
      // User info is refused outright.
      {"vormix://user@localhost/", ""},
      {"vormix://user:secret@localhost/", ""},
      {"https://localhost@evil.example/", ""},
      {"vormix://localhost.evil.example/", "vormix://localhost.evil.example"},
      {"https://accounts.example/sign_in", "https://accounts.example"},
      {"about:blank", ""},
      {"", ""},
      {"not a uri", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::origin_of_uri(c.uri), c.origin) << c.uri;
}

}  // namespace
