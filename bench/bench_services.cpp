/*
 * Measures four services separately: checking a URL against a scope, selecting rows through the
 * SQL bridge, splitting text into lines and verifying a signature. Each benchmark makes its own
 * input before the timed loop, so it needs no network and no prepared files. They share no state
 * and can run alone or in any order. The last two also report bytes per second.
 */
#include "platform/data/http_bridge/url_scope.h"
#include "platform/data/shell_bridge/child_process.h"
#include "platform/data/sql_bridge/sql_bridge.h"
#include "platform/data/updater/minisign.h"

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

void BM_UrlScopeCheck(benchmark::State& state) {
  // The URL below is https, so the first pattern cannot match it and the second has to.
  platform::UrlScope scope({"http://localhost:3000/*", "https://**"});
  for (auto _ : state) {
    auto url = scope.check("https://api.example.com/v1/items?page=2&limit=50");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_UrlScopeCheck);

void BM_SqlSelect100Rows(benchmark::State& state) {
  auto path = std::filesystem::temp_directory_path() / "bench-services.sqlite";
  // A file left by an earlier run would make CREATE TABLE fail, and this function may run several
  // times in one process.
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The recursive query counts from 1 to 1000 and inserts one row for each number.
  sqlite3_exec(db,
               "CREATE TABLE apps (id INTEGER PRIMARY KEY, title TEXT, directive TEXT, live INTEGER);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
               " INSERT INTO apps (title, directive, live) SELECT 'App ' || i, 'app_' || i, i % 2 FROM n;",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  platform::SqlBridge bridge{{path}};
  auto name = bridge.load("sqlite:" + path.string());
  for (auto _ : state) {
    // Of the 500 rows with an id above 500, the limit keeps 100.
    auto rows = bridge.select(name, "SELECT * FROM apps WHERE id > ? LIMIT 100", nlohmann::json::array({500}));
    benchmark::DoNotOptimize(rows);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SqlSelect100Rows);

void BM_LineSplitter1MiB(benchmark::State& state) {
  std::string chunk;
  // Adds whole lines until 1 MiB is reached: 12,788 lines of 82 bytes, 1,048,616 in all, with a
  // newline at the end.
  while (chunk.size() < (1u << 20))
    chunk += "/Applications/Sample.app   kMDItemDisplayName = Sample   kMDItemContentType = app\n";
  for (auto _ : state) {
    size_t lines = 0;
    // A new splitter for each iteration, so no unfinished line is carried over.
    platform::LineSplitter split([&](std::string) { ++lines; });
    split.feed(chunk);
    split.finish();
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_LineSplitter1MiB);

void BM_MinisignVerify16MiB(benchmark::State& state) {
  // sodium_init returns 1 when it has already run, so only a negative value is a failure.
  if (sodium_init() < 0) return;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  std::string package(16u << 20, 'x');
  unsigned char digest[64], sig[64], global[64];
  // The signature covers this 64-byte digest, not the package, so verifying must hash all 16 MiB
  // first.
  crypto_generichash(digest, 64, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                     nullptr, 0);
  crypto_sign_detached(sig, nullptr, digest, 64, sk);
  const std::string comment = "timestamp:0";
  // The second signature covers the first one's 64 bytes followed by the comment, without the
  // words "trusted comment: ".
  std::string global_input(reinterpret_cast<char*>(sig), 64);
  global_input += comment;
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                       global_input.size(), sk);
  auto b64 = [](const void* p, size_t n) {
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(p), n,
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes a terminating zero, which is dropped here: 64 bytes need 89
    // characters with it, 88 without.
    out.pop_back();
    return out;
  };
  // Two letters for the algorithm, eight bytes of key id and the signature, 74 bytes in all. The
  // id's bytes are all 1 and must equal the id filled into the key below.
  std::string line = "ED" + std::string(8, '\1') + std::string(reinterpret_cast<char*>(sig), 64);
  std::string sigfile = "untrusted comment: x\n" + b64(line.data(), line.size()) + "\ntrusted comment: " +
                        comment + "\n" + b64(global, 64) + "\n";
  platform::MinisignPublicKey key;
  key.key_id.fill(1);
  std::copy(pk, pk + 32, key.key.begin());
  for (auto _ : state) benchmark::DoNotOptimize(platform::verify_minisign(package, sigfile, key));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package.size()));
}
BENCHMARK(BM_MinisignVerify16MiB);

}  // namespace

BENCHMARK_MAIN();
