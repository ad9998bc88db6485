// The stand-in's command line.
#include "tools/account-service/options.h"

#include <gtest/gtest.h>

using account_service::parse_options;

// The list holds the arguments without the program name. An empty one must still parse, and then
// each field keeps its default.
TEST(AccountServiceOptions, DefaultsAndFlags) {
  auto parsed = parse_options({});
  ASSERT_TRUE(parsed) << parsed.message();
  const auto& defaults = parsed.value();
  EXPECT_EQ(defaults.config.port, 3000);
  EXPECT_EQ(defaults.config.allowed_origins, std::vector<std::string>{"vormix://localhost"});
  EXPECT_TRUE(defaults.config.origin.empty());
  EXPECT_TRUE(defaults.config.releases_dir.empty());
  EXPECT_EQ(defaults.config.password_hashing, account_service::PasswordHashing::interactive);

  // Repeated "--allow-origin" values collect in the order given and replace the default origin
  // instead of joining it. "--origin" loses both of its trailing slashes.
  auto parsed_all = parse_options({"--port", "0", "--data", "/tmp/d", "--origin", "http://localhost:3000//",
                                   "--allow-origin", "a://b", "--allow-origin", "c://d", "--releases", "/tmp/r",
                                   "--password-hashing", "minimal"});
  ASSERT_TRUE(parsed_all) << parsed_all.message();
  const auto& all = parsed_all.value();
  // Port 0 is the lower end of the accepted range; 65536, in the test below, lies one past the
  // upper end.
  EXPECT_EQ(all.config.port, 0);
  EXPECT_EQ(all.config.data_dir, "/tmp/d");
  EXPECT_EQ(all.config.origin, "http://localhost:3000");
  EXPECT_EQ(all.config.allowed_origins, (std::vector<std::string>{"a://b", "c://d"}));
  EXPECT_EQ(all.config.releases_dir, "/tmp/r");
  EXPECT_EQ(all.config.password_hashing, account_service::PasswordHashing::minimal);
  EXPECT_TRUE(parse_options({"--help"}).value().help);
}

TEST(AccountServiceOptions, RefusesBadCommandLines) {
  // "--port" fails for want of a value, "80a" because the whole text must be a number, and "/"
  // because nothing is left once trailing slashes are cut.
  const std::vector<std::vector<std::string>> cases = {
      {"--port"}, {"--port", "65536"}, {"--port", "-1"}, {"--port", "80a"}, {"--bind", "0.0.0.0"}, {"stray"},
      {"--origin", "/"}, {"--password-hashing", "none"},
  };
  for (const auto& args : cases) {
    // args[1] is read only when it exists, since "--port" and "stray" stand alone.
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const auto refused = parse_options(args);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.message().empty());
  }
}
