#include "platform/data/assets/asset_protocol.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/data/assets/local_request.h"
#include "platform/data/assets/path_glob.h"

namespace {

namespace fs = std::filesystem;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";

// What the web view receives: the bytes in the response or, for a file,
// the part of it that the response names.
std::string body_of(const platform::AssetResponse& response) {
  if (!response.file) return std::string(response.body.begin(), response.body.end());
  std::string out(response.file->length(), '\0');
  const auto n = pread(response.file->fd(), out.data(), out.size(), static_cast<off_t>(response.file->offset()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

// "/a/b.png" -> "/%2Fa%2Fb.png", the form the pages' file URLs take.
std::string file_url_path(const fs::path& path) {
  std::string out = "/";
  for (const char c : path.string()) out += c == '/' ? std::string("%2F") : std::string(1, c);
  return out;
}

class AssetProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/asset-protocol-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
    write("cache/com.app/icons/a.png", kPng);
    write("cache/top.png", kPng);
    write("cache/.hidden/b.png", kPng);
    write("cache/x/.dot/c.png", kPng);
    write("cache/x/.d.png", kPng);
    write("cache/notes/readme.txt", "plain words");
    write("cache/notes/untyped", kPng);
    write("cache/secret/key.txt", "k");
    write("docs/d.png", kPng);
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
    write("cache/data.bin", hundred);
    write("cache/empty.bin", "");
    fs::create_directory_symlink(root_ / "docs", root_ / "cache/link");
    fs::create_symlink(root_ / "docs/d.png", root_ / "cache/d-link.png");
    scope_.allow = {(root_ / "cache").string() + "/**/**/**", (root_ / "res").string() + "/**/**"};
    scope_.deny = {(root_ / "cache/secret").string() + "/**"};
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  platform::AssetResponse get(const std::string& relative, std::optional<std::string_view> range = {}) {
    return platform::serve_asset_file(scope_, file_url_path(root_.string() + "/" + relative), range);
  }

  fs::path root_;
  platform::AssetScope scope_;
};

TEST_F(AssetProtocol, ServesFilesInScopeAndRefusesTheRest) {
  struct Case {
    std::string relative;
    int status;
    std::string_view content_type;
  };
  const Case cases[] = {
      {"cache/com.app/icons/a.png", 200, "image/png"},
      {"cache/top.png", 200, "image/png"},
      {"cache/notes/readme.txt", 200, "text/plain"},
      {"cache/notes/untyped", 200, "image/png"},  // typed by its bytes
      {"cache/.hidden/b.png", 403, "text/plain"},
      {"cache/x/.dot/c.png", 403, "text/plain"},
      {"cache/x/.d.png", 403, "text/plain"},
      {"cache/secret/key.txt", 403, "text/plain"},  // denied
      {"docs/d.png", 403, "text/plain"},            // outside both globs
      {"cache/link/d.png", 403, "text/plain"},      // a link out of the scope
      {"cache/d-link.png", 403, "text/plain"},
      {"cache/com.app/../../docs/d.png", 403, "text/plain"},
      {"cache/com.app/icons/../icons/a.png", 403, "text/plain"},  // ".." is refused outright
      {"cache/missing.png", 404, "text/plain"},
      {"cache/notes", 404, "text/plain"},  // a folder
      {"res/missing.png", 404, "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const auto response = get(c.relative);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.content_type(), c.content_type);
    if (c.status == 200) {
      EXPECT_FALSE(body_of(response).empty());
    } else {
      EXPECT_TRUE(body_of(response).empty());
    }
    // Whatever the outcome, a document from the scope may run no script.
    EXPECT_EQ(response.header("Content-Security-Policy"), platform::kAssetFilePolicy);
  }
}

TEST_F(AssetProtocol, AcceptsPlainSlashesAndRejectsBadEncoding) {
  const auto plain = platform::serve_asset_file(scope_, root_.string() + "/cache/top.png");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(body_of(plain), kPng);
  EXPECT_EQ(platform::serve_asset_file(scope_, "/%2Ftmp%2Fbad%ZZname").status, 400);
  EXPECT_EQ(platform::serve_asset_file(scope_, "/%2Ftmp%2Fa%00b").status, 400);
  EXPECT_EQ(platform::serve_asset_file(scope_, "/%2Fetc%2Fpasswd").status, 403);
  EXPECT_EQ(platform::serve_asset_file({}, file_url_path(root_ / "cache/top.png")).status, 403);
  // ".." spelled with escapes is still "..".
  EXPECT_EQ(platform::serve_asset_file(scope_, file_url_path(root_ / "cache") + "%2F%2E%2E%2Fdocs%2Fd.png").status,
            403);
}

TEST_F(AssetProtocol, AScopeNamedThroughALinkStillMatches) {
  fs::create_directory_symlink(root_ / "cache", root_ / "cache-link");
  const platform::AssetScope linked{{(root_ / "cache-link").string() + "/**/**/**"}, {}};
  EXPECT_EQ(platform::serve_asset_file(linked, file_url_path(root_ / "cache-link/top.png")).status, 200);
  EXPECT_EQ(platform::serve_asset_file(linked, file_url_path(root_ / "cache/top.png")).status, 200);
  EXPECT_EQ(platform::serve_asset_file(linked, file_url_path(root_ / "docs/d.png")).status, 403);
}

TEST_F(AssetProtocol, HonoursOneByteRange) {
  struct Case {
    std::string_view range;
    int status;
    std::string_view body;
    std::optional<std::string_view> content_range;
  };
  const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUV";
  const Case cases[] = {
      {"bytes=0-9", 206, "ABCDEFGHIJ", "bytes 0-9/100"},
      {"bytes=90-", 206, "MNOPQRSTUV", "bytes 90-99/100"},
      {"bytes=-5", 206, "RSTUV", "bytes 95-99/100"},
      {"bytes=-500", 206, all, "bytes 0-99/100"},
      {"bytes=95-200", 206, "RSTUV", "bytes 95-99/100"},
      {" bytes=0-0 ", 206, "A", "bytes 0-0/100"},
      {"bytes=100-", 416, "", "bytes */100"},
      {"bytes=-0", 416, "", "bytes */100"},
      {"bytes=5-2", 200, all, std::nullopt},  // malformed: the whole file
      {"items=0-1", 200, all, std::nullopt},
      {"bytes=0-1,5-6", 200, all, std::nullopt},
      {"bytes=x-1", 200, all, std::nullopt},
      {"bytes=99999999999999999999999-", 200, all, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.range));
    const auto response = get("cache/data.bin", c.range);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(body_of(response), c.body);
    EXPECT_EQ(response.header("Content-Range"), c.content_range);
    EXPECT_EQ(response.header("Accept-Ranges"), "bytes");
  }
  EXPECT_EQ(get("cache/empty.bin", "bytes=0-").status, 416);
  EXPECT_EQ(get("cache/empty.bin").status, 200);
}

TEST_F(AssetProtocol, AFileIsSentFromDiskNotHeldInMemory) {
  // Sparse: large on paper, nothing on disk.
  const fs::path big = root_ / "cache/big.bin";
  std::ofstream(big, std::ios::binary).close();
  fs::resize_file(big, 300ull << 20);
  struct Case {
    std::optional<std::string_view> range;
    int status;
    std::uint64_t offset;
    std::uint64_t length;
  } cases[] = {
      {std::nullopt, 200, 0, 300ull << 20},
      {"bytes=1048576-", 206, 1ull << 20, 299ull << 20},
      {"bytes=-10", 206, (300ull << 20) - 10, 10},
  };
  for (const auto& c : cases) {
    const auto response = get("cache/big.bin", c.range);
    EXPECT_EQ(response.status, c.status);
    ASSERT_TRUE(response.file);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.file->offset(), c.offset);
    EXPECT_EQ(response.file->length(), c.length);
  }
  EXPECT_EQ(platform::refused_asset_request().status, 403);
  EXPECT_EQ(platform::refused_asset_request().header("Content-Security-Policy"), platform::kAssetFilePolicy);
}

TEST(LocalhostRequestPath, OnlyThePlainHostLocalhostIsServed) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> path;
  } cases[] = {
      {"asset://localhost/%2Ftmp%2Fa.png", "/%2Ftmp%2Fa.png"},
      {"asset://LocalHost/x", "/x"},
      {"VORMIX://LOCALHOST/index.html", "/index.html"},
      {"asset://localhost:443/x", std::nullopt},
      {"vormix://localhost/", "/"},
      {"vormix://localhost", ""},
      {"vormix://localhost/index.html?x=1#/route", "/index.html"},
      {"asset://evil.test/%2Ftmp%2Fa.png", std::nullopt},
      {"asset://u:p@localhost/%2Ftmp%2Fa.png", std::nullopt},
      {"asset://u@localhost/x", std::nullopt},
      {"asset://localhost:8080/x", std::nullopt},
      {"asset://localhost.evil.test/x", std::nullopt},
      {"asset:///x", std::nullopt},
      {"asset:x", std::nullopt},
      {"not a uri", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::localhost_request_path(c.uri), c.path) << c.uri;
}

TEST(PathGlob, WildcardsNeverMatchDotComponents) {
  struct Case {
    std::string_view glob;
    std::string_view path;
    bool matches;
  };
  const Case cases[] = {
      {"/home/u/.cache/**/**/**", "/home/u/.cache/app/icons/a.png", true},
      {"/home/u/.cache/**/**/**", "/home/u/.cache/a.png", true},
      {"/home/u/.cache/**/**/**", "/home/u/.cache/.git/a.png", false},
      {"/home/u/.cache/**/**/**", "/home/u/.cache/app/.a.png", false},
      {"/home/u/.cache/**/**/**", "/home/u/other/a.png", false},
      {"/r/**", "/r/a/b/c/d/e/f", true},
      {"/r/*/x.png", "/r/a/x.png", true},
      {"/r/*/x.png", "/r/a/b/x.png", false},
      {"/r/*/x.png", "/r/.a/x.png", false},
      {"/r/.a/*.png", "/r/.a/x.png", true},
      {"/r/**/x.png", "/r/x.png", true},
      {"/r/x?.png", "/r/x1.png", true},
      {"/r/**", "/rr/a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::path_glob_matches(c.glob, c.path), c.matches) << c.glob << " vs " << c.path;
  }
}

}  // namespace
