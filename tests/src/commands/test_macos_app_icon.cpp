// The command answers a path text, the generic icon's for a bundle without
// one; the generic icon is the one shipped in "resources" beside the program.
#include <gtest/gtest.h>

#include "src/commands/macos_app_icon.h"
#include "tests/support/bundle_fixtures.h"

namespace {

namespace fs = std::filesystem;

TEST(MacosAppIcon, AlwaysAnswersWithAPathText) {
  fixtures::TempDir home;
  const platform::PathService paths{"com.vormix.app",
                                    {home.path() / "data", home.path() / "cache", home.path() / "config"}};
  const fs::path generic = home.path() / "cache" / "Vormix" / "local-app-icons" / "generic-application-icon.png";
  const auto app = fixtures::make_bundle(home.path() / "Applications" / "Plain.app", {});
  const auto answer = vormix::macos_app_icon(paths, app.string());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, generic.string());
  EXPECT_TRUE(fs::is_regular_file(generic)) << "made from the shipped generic icon";
}

}  // namespace
