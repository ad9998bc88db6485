#include "platform/data/assets/app_content_server.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/data/assets/brotli_stream.h"
#include "tests/support/policy_text.h"
#include "tools/asset-embedder/embedding.h"

namespace {

using asset_tests::parse_policy;
using vormix::embedder::SourceAsset;

constexpr std::string_view kEmptyTextHash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<SourceAsset> fixture_assets() {
  return {
      {"/index.html", bytes("<!DOCTYPE html><html><head><script type=\"module\" crossorigin "
                            "src=\"/assets/index.1234abcd.js\"></script></head><body><div id=\"app\"></div>"
                            "</body></html>")},
      {"/palette.html", bytes("<!DOCTYPE html><html><head><script>window.palette = 1;</script>"
                              "<script type=\"module\" src=\"/assets/palette.0f0f0f0f.js\"></script></head>"
                              "<body><div id=\"app\"></div></body></html>")},
      {"/docs/index.html", bytes("<!DOCTYPE html><p>docs</p>")},
      {"/assets/index.1234abcd.js", bytes("import './chunk.js'; console.log('index');")},
      {"/assets/palette.0f0f0f0f.js", bytes("console.log('palette');")},
      {"/assets/index.0badc0de.css", bytes("body { margin: 0 }")},
      {"/assets/logo.12345678.png", kPng},
      {"/__icon.png", kPng},
      {"/notes.txt", bytes("plain words")},
  };
}

class AppContentServer : public ::testing::Test {
 protected:
  void SetUp() override {
    assets_ = fixture_assets();
    table_ = vormix::embedder::to_table(vormix::embedder::build_embedding(assets_));
    base_ = platform::ContentSecurityPolicy::from_source_lists({
        {"default-src", "asset: blob: data: filesystem: ws: wss: http: https: vormix: 'unsafe-eval' "
                        "'unsafe-inline' 'self'"},
        {"connect-src", "* data: blob: 'unsafe-inline' ipc: http://ipc.localhost"},
        {"img-src", "'self' asset: http://asset.localhost blob: data: https://accounts.test https://cdn.test"},
    });
  }

  std::vector<std::uint8_t> content_of(std::string_view key) const {
    const auto it = std::find_if(assets_.begin(), assets_.end(), [&](const auto& a) { return a.key == key; });
    return it == assets_.end() ? std::vector<std::uint8_t>{} : it->bytes;
  }

  std::vector<SourceAsset> assets_;
  platform::AssetTable table_;
  platform::ContentSecurityPolicy base_;
};

struct Case {
  std::string_view request;
  std::string_view served_key;
  std::string_view content_type;
  bool has_policy;
};

TEST_F(AppContentServer, RequestsFollowTheFallbackChain) {
  const Case cases[] = {
      {"/", "/index.html", "text/html", true},
      {"", "/index.html", "text/html", true},
      {"/index", "/index.html", "text/html", true},
      {"/index.html", "/index.html", "text/html", true},
      {"index.html", "/index.html", "text/html", true},
      {"palette.html", "/palette.html", "text/html", true},
      {"/palette", "/palette.html", "text/html", true},
      {"/#/oauth/google", "/index.html", "text/html", true},
      {"#/oauth/google", "/index.html", "text/html", true},
      {"/?page=2", "/index.html", "text/html", true},
      {"/docs", "/docs/index.html", "text/html", true},
      {"/docs/", "/docs/index.html", "text/html", true},
      {"/assets/index.0badc0de.css/", "/assets/index.0badc0de.css", "text/css", false},
      {"/assets/index.1234abcd.js", "/assets/index.1234abcd.js", "text/javascript", false},
      {"/assets/logo.12345678.png", "/assets/logo.12345678.png", "image/png", false},
      {"/assets/logo%2E12345678.png", "/assets/logo.12345678.png", "image/png", false},
      {"/__icon.png", "/__icon.png", "image/png", false},
      {"/notes.txt", "/notes.txt", "text/plain", false},
      // A missing picture gets the index page typed as an image, so it shows nothing.
      {"finder.svg", "/index.html", "image/svg+xml", true},
      {"/missing/data.json", "/index.html", "application/json", true},
      {"/missing", "/index.html", "text/html", true},
      {"/INDEX.HTML", "/index.html", "text/html", true},  // keys are case-sensitive
      {"/%FF%FE", "/index.html", "text/html", true},
      {"/%zz", "/index.html", "text/html", true},
      {"/assets/", "/index.html", "text/html", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("request \"") + std::string(c.request) + "\"");
    const auto response = platform::serve_app_content(table_, base_, c.request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, content_of(c.served_key));
    EXPECT_EQ(response.content_type(), c.content_type);
    EXPECT_EQ(response.header("Content-Security-Policy").has_value(), c.has_policy);
  }
}

TEST_F(AppContentServer, IndexPolicyKeepsTheManifestDirectivesAndAddsScriptHashes) {
  const auto response = platform::serve_app_content(table_, base_, "/");
  const auto policy = parse_policy(response.header("Content-Security-Policy").value_or(""));
  ASSERT_EQ(policy.size(), 4u);
  for (const auto& directive : base_.directives()) {
    EXPECT_EQ(policy.at(directive.name), directive.sources) << directive.name;
  }
  std::vector<std::string> expected = {"'self'"};
  for (const auto& hash : table_.script_hashes()) expected.push_back(hash);
  expected.emplace_back(kEmptyTextHash);
  EXPECT_EQ(policy.at("script-src"), expected);
  EXPECT_EQ(table_.script_hashes().size(), 2u);  // the two script assets
  EXPECT_EQ(std::find(expected.begin(), expected.end(), "'unsafe-eval'"), expected.end());
}

TEST_F(AppContentServer, EachPageCarriesItsOwnScriptHashes) {
  const auto index = parse_policy(*platform::serve_app_content(table_, base_, "/").header("Content-Security-Policy"));
  const auto palette =
      parse_policy(*platform::serve_app_content(table_, base_, "/palette.html").header("Content-Security-Policy"));
  // The palette page has two script elements: one inline text, one loader.
  EXPECT_EQ(palette.at("script-src").size(), 1 + 2 + 2u);
  EXPECT_EQ(palette.at("script-src").back(), kEmptyTextHash);
  EXPECT_EQ(index.at("script-src").size(), 1 + 2 + 1u);
}

TEST_F(AppContentServer, ExistingScriptSourcesAreKeptAndSelfIsNotRepeated) {
  auto base = base_;
  base.directive("script-src").sources = {"'self'", "'wasm-unsafe-eval'"};
  const auto policy = platform::page_policy(table_, base, "/index.html");
  const auto& sources = policy.find("script-src")->sources;
  EXPECT_EQ(std::count(sources.begin(), sources.end(), "'self'"), 1);
  EXPECT_EQ(sources[1], "'wasm-unsafe-eval'");
  EXPECT_EQ(sources.size(), 2 + 2 + 1u);
  EXPECT_EQ(policy.to_header().find("default-src"), 0u);
}

TEST_F(AppContentServer, AStreamThatDoesNotDecompressCountsAsAbsent) {
  table_.add_owned("/broken.html", {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11});
  table_.add_owned("/assets/truncated.js", {0x1b, 0xff});
  const auto broken = platform::serve_app_content(table_, base_, "/broken");
  EXPECT_EQ(broken.body, content_of("/index.html"));
  const auto truncated = platform::serve_app_content(table_, base_, "/assets/truncated.js");
  EXPECT_EQ(truncated.body, content_of("/index.html"));
  EXPECT_EQ(truncated.content_type(), "text/javascript");
}

TEST(AppContentServerWithoutIndex, AnswersNotFoundInsteadOfFailing) {
  platform::AssetTable empty;
  const auto response = platform::serve_app_content(empty, {}, "/anything");
  EXPECT_EQ(response.status, 404);
  EXPECT_TRUE(response.body.empty());
}

TEST(AppContentKey, DropsOneTrailingSlashAndDecodesLossily) {
  EXPECT_EQ(platform::app_content_key("/"), "/index.html");
  EXPECT_EQ(platform::app_content_key("//"), "/");
  EXPECT_EQ(platform::app_content_key("/a%20b/"), "/a b");
  EXPECT_EQ(platform::app_content_key("/%C3%A9t%C3%A9"), "/\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(platform::app_content_key("/%FF"), "/\xEF\xBF\xBD");
  EXPECT_EQ(platform::app_content_key("/a%00b"), "/a\xEF\xBF\xBD" "b");
}

TEST(BrotliStream, RejectsTrailingBytesAndGarbage) {
  const auto embedding = vormix::embedder::build_embedding({{"/a", bytes("hello hello hello")}});
  auto stream = embedding.streams.at(0);
  EXPECT_EQ(platform::brotli_decompress(stream), bytes("hello hello hello"));
  stream.push_back(0);
  EXPECT_FALSE(platform::brotli_decompress(stream).has_value());
  EXPECT_FALSE(platform::brotli_decompress(std::vector<std::uint8_t>{}).has_value());
}

}  // namespace
