// The table compiled into the program from the real pages build.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/data/assets/app_content_server.h"
#include "tests/support/policy_text.h"
#include "tools/asset-embedder/embedded_assets.h"
#include "tools/asset-embedder/embedding.h"

namespace {

// The length test comes first because the subtraction is unsigned: for "js" against ".js" it would
// wrap round, and substr would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string text_of(const platform::AssetResponse& response) {
  return {response.body.begin(), response.body.end()};
}

TEST(EmbeddedPages, HoldTheTwoPagesAndAHashForEveryScript) {
  const auto& table = vormix::embedded_assets();
  const auto keys = table.keys();
  EXPECT_TRUE(table.contains("/index.html"));
  EXPECT_TRUE(table.contains("/palette.html"));
  EXPECT_TRUE(table.contains("/favicon.ico"));
  // A key ending in ".mjs" is not counted, since its last three characters are "mjs". The embedder
  // hashes such scripts too, so the equality below also needs a build without them.
  const auto scripts = std::count_if(keys.begin(), keys.end(), [](const auto& k) { return ends_with(k, ".js"); });
  EXPECT_GE(scripts, 2);
  EXPECT_EQ(table.script_hashes().size(), static_cast<std::size_t>(scripts));

  // Each recorded hash is the digest of a script exactly as it is served.
  const platform::ContentSecurityPolicy none;
  for (const auto& key : keys) {
    if (!ends_with(key, ".js")) continue;
    // An empty policy is enough here, because a script response is expected to carry no policy
    // header.
    const auto response = platform::serve_app_content(table, none, key);
    EXPECT_EQ(response.content_type(), "text/javascript") << key;
    EXPECT_FALSE(response.header("Content-Security-Policy")) << key;
    // The hash is computed again from the served bytes, so a change made between embedding and
    // serving would show up here. Only membership in the table is checked, not the position.
    const auto hash = vormix::embedder::script_hash(text_of(response));
    EXPECT_NE(std::find(table.script_hashes().begin(), table.script_hashes().end(), hash),
              table.script_hashes().end())
        << key;
  }
}

TEST(EmbeddedPages, IndexPageGoesOutWithSelfAndEveryScriptHash) {
  const auto& table = vormix::embedded_assets();
  // The base policy has no script-src, so the one found in each response must have been added
  // while serving.
  const auto base = platform::ContentSecurityPolicy::from_source_lists(
      {{"default-src", "'self'"}, {"connect-src", "*"}, {"img-src", "'self' asset:"}});
  // The root, a fragment route and a name without its extension must all lead to the index page.
  for (const std::string_view request : {"/", "#/oauth/google", "/index"}) {
    const auto response = platform::serve_app_content(table, base, request);
    EXPECT_EQ(response.content_type(), "text/html");
    EXPECT_NE(text_of(response).find("<div id=\"app\"></div>"), std::string::npos);
    const auto policy = asset_tests::parse_policy(response.header("Content-Security-Policy").value_or(""));
    ASSERT_TRUE(policy.contains("script-src")) << request;
    // With two script assets the list has four sources: 'self', the two asset hashes and the
    // loader's hash, in that order.
    const auto& sources = policy.at("script-src");
    EXPECT_EQ(sources.front(), "'self'");
    // 'self', every script asset, and the page's one loader element.
    EXPECT_EQ(sources.size(), 1 + table.script_hashes().size() + 1);
    EXPECT_EQ(sources.back(), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(policy.at("img-src"), (std::vector<std::string>{"'self'", "asset:"}));
  }
  // The leading slash is left out here, although the table's key is "/palette.html".
  const auto palette = platform::serve_app_content(table, base, "palette.html");
  EXPECT_NE(text_of(palette).find("Vormix - Palette"), std::string::npos);
}

}  // namespace
