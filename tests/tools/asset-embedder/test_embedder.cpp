/*
 * Checks the asset embedder step by step against a small fixture folder. Files are collected under
 * sorted keys, then built into an embedding that maps keys to compressed streams and holds the
 * script hashes. That embedding is either turned into a table in memory or written out as C++
 * source. The scanner that pulls script texts out of a page is tested by itself on short strings,
 * because the page hashes depend on it.
 */
#include "tools/asset-embedder/embedding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/data/assets/brotli_stream.h"

namespace {

using vormix::embedder::build_embedding;
using vormix::embedder::collect_assets;
using vormix::embedder::script_element_texts;

// ASSET_FIXTURES has to be defined by the build as a string literal.
const std::string kFixtureDist = std::string(ASSET_FIXTURES) + "/dist";

TEST(AssetEmbedder, StoresIdenticalContentsOnceAndHashesScripts) {
  const auto assets = collect_assets(kFixtureDist);
  std::vector<std::string> keys;
  for (const auto& asset : assets) keys.push_back(asset.key);
  // Keys are paths relative to the folder with a leading slash, in byte order. Later expectations,
  // such as the order of the script hashes, rely on this sorting.
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/app.0123abcd.js", "/assets/chunk.89abcdef.mjs",
                                            "/assets/copy.4567cdef.js", "/index.html", "/logo.svg",
                                            "/sub/page.html"}));

  const auto embedding = build_embedding(assets);
  EXPECT_EQ(embedding.keys.size(), 6u);
  EXPECT_EQ(embedding.streams.size(), 5u);  // the copy shares the app script's stream
  // The mapped value is a stream index, so equal values mean that both keys share one stream.
  EXPECT_EQ(embedding.keys.at("/assets/app.0123abcd.js"), embedding.keys.at("/assets/copy.4567cdef.js"));

  // One entry per script asset, copies included, in key order.
  EXPECT_EQ(embedding.script_hashes, (std::vector<std::string>{
                                         "'sha256-I/Q4LbA3hts2YwmzIF7KwavHw/Z1rE6vPdyBJ4CAcDo='",
                                         "'sha256-4iRFx8Xvexm2SZbf18eLOaD5Q2+yZRha4FbU97k/UaI='",
                                         "'sha256-I/Q4LbA3hts2YwmzIF7KwavHw/Z1rE6vPdyBJ4CAcDo='",
                                     }));
  // The loader element hashes the empty text; the inline one its own text.
  EXPECT_EQ(embedding.page_script_hashes.at("/index.html"),
            (std::vector<std::string>{"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
                                      "'sha256-asm8aAmFS8uQhg2Eqy2o33b0pmZM8bVE6479NcKZ0mk='"}));
  // A page without scripts still has an entry, with an empty list, while a file that is not a page
  // has none.
  EXPECT_TRUE(embedding.page_script_hashes.at("/sub/page.html").empty());
  EXPECT_FALSE(embedding.page_script_hashes.contains("/logo.svg"));
}

TEST(AssetEmbedder, EveryKeyDecompressesToItsFile) {
  const auto assets = collect_assets(kFixtureDist);
  const auto table = vormix::embedder::to_table(build_embedding(assets));
  // The table's size counts keys, not streams: six for this fixture, although only five streams
  // are stored.
  EXPECT_EQ(table.size(), assets.size());
  for (const auto& asset : assets) {
    const auto stream = table.stream(asset.key);
    // This has to be an ASSERT, because the next line dereferences the stream.
    ASSERT_TRUE(stream) << asset.key;
    EXPECT_EQ(platform::brotli_decompress(*stream), asset.bytes) << asset.key;
  }
}

TEST(AssetEmbedder, WritesASourceThatNamesEveryKeyAndHash) {
  const auto embedding = build_embedding(collect_assets(kFixtureDist));
  std::ostringstream out;
  vormix::embedder::write_source(embedding, out);
  const auto source = out.str();
  EXPECT_NE(source.find("const platform::AssetTable& embedded_assets()"), std::string::npos);
  // The quotes are part of the searched text, so a key cannot pass merely by being the tail of a
  // longer literal.
  for (const auto& [key, index] : embedding.keys) EXPECT_NE(source.find('"' + key + '"'), std::string::npos);
  EXPECT_NE(source.find("'sha256-asm8aAmFS8uQhg2Eqy2o33b0pmZM8bVE6479NcKZ0mk='"), std::string::npos);
  EXPECT_EQ(source.find("kStream5"), std::string::npos);  // five streams: 0 to 4
}

TEST(AssetEmbedder, FindsTheTextOfEveryScriptElement) {
  // An element that only loads a file yields an empty text rather than no entry, so it still gets
  // a hash.
  EXPECT_EQ(script_element_texts("<script src=a.js></script>"), std::vector<std::string>{""});
  // A ">" inside a quoted attribute does not end the tag, letter case is ignored, and a space may
  // follow the closing name.
  EXPECT_EQ(script_element_texts("<SCRIPT data-x=\"a > b\">x()</SCRIPT >"), std::vector<std::string>{"x()"});
  // A longer tag name is no script element. Line breaks around the text are kept, since a hash
  // covers the exact text.
  EXPECT_EQ(script_element_texts("<scripts>no</scripts><script>\n  a\n</script>"),
            std::vector<std::string>{"\n  a\n"});
  EXPECT_EQ(script_element_texts("<script>one</script><p></p><script>two</script>"),
            (std::vector<std::string>{"one", "two"}));
  // A missing end tag lets the text run to the end of the input, but an opening tag without its
  // ">" counts as no element.
  EXPECT_EQ(script_element_texts("<script>unclosed"), std::vector<std::string>{"unclosed"});
  EXPECT_TRUE(script_element_texts("<p>no script</p><script").empty());
}

TEST(AssetEmbedder, RefusesAMissingFolder) {
  EXPECT_THROW(collect_assets(kFixtureDist + "/does-not-exist"), std::runtime_error);
}

}  // namespace
