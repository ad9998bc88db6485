#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PathService, ExplicitRootsPlaceDirectoriesUnderTheIdentifier) {
  platform::PathService paths("com.example.app", {"/tmp/d", "/tmp/c", "/tmp/k"});
  EXPECT_EQ(paths.app_data_dir(), "/tmp/d/com.example.app");
  EXPECT_EQ(paths.app_cache_dir(), "/tmp/c/com.example.app");
  EXPECT_EQ(paths.user_cache_dir(), "/tmp/c");
  EXPECT_EQ(paths.config_dir(), "/tmp/k");
}

TEST(PathService, XdgVariablesAreHonouredOnlyWhenAbsolute) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  unsetenv("XDG_CONFIG_HOME");
  platform::PathService paths("id");
  EXPECT_EQ(paths.app_data_dir(), "/xdg/data/id");
  EXPECT_EQ(paths.app_cache_dir(), "/home/someone/.cache/id");
  EXPECT_EQ(paths.config_dir(), "/home/someone/.config");
}

}  // namespace
