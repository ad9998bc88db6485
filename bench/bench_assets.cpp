// Time to answer one request for a script asset: lookup, Brotli
// decompression and response assembly. Target: under 5 ms per request.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/data/assets/app_content_server.h"
#include "tools/asset-embedder/embedded_assets.h"
#include "tools/asset-embedder/embedding.h"

namespace {

namespace fs = std::filesystem;

// Kept in a function-local static, so the source lists are turned into a policy once and each
// request then borrows the same object.
const platform::ContentSecurityPolicy& policy() {
  static const auto p = platform::ContentSecurityPolicy::from_source_lists(
      {{"default-src", "asset: blob: data: 'self'"}, {"connect-src", "*"}, {"img-src", "'self' asset:"}});
  return p;
}

// Serves each .js key once and compares the response bodies, so the choice rests on the size a
// page receives and not on the stored size. With equal sizes the first key stays, and a table
// without scripts gives an empty string.
std::string largest_script(const platform::AssetTable& table) {
  std::string best;
  std::size_t best_size = 0;
  for (const auto& key : table.keys()) {
    if (!key.ends_with(".js")) continue;
    const auto size = platform::serve_app_content(table, policy(), key).body.size();
    if (size > best_size) {
      best = key;
      best_size = size;
    }
  }
  return best;
}

void serve(benchmark::State& state, const platform::AssetTable& table, const std::string& key) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = platform::serve_app_content(table, policy(), key);
    bytes = response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetLabel(key);
  state.counters["asset_bytes"] = static_cast<double>(bytes);
  // The same key is served throughout, so the last body's size holds for each iteration: 100
  // iterations of 1,131,914 bytes count as 113,191,400.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ServeLargestEmbeddedScript(benchmark::State& state) {
  const auto& table = vormix::embedded_assets();
  // The library may call this function several times with growing iteration counts; the static
  // keeps the search through the whole table to the first call.
  static const std::string key = largest_script(table);
  serve(state, table, key);
}
BENCHMARK(BM_ServeLargestEmbeddedScript)->Unit(benchmark::kMillisecond);

// A page script of the full product's size (about 1.1 MB), made of the
// pages' own libraries, so the figure holds once all pages are built.
const platform::AssetTable& full_size_table() {
  static const platform::AssetTable table = [] {
    constexpr std::size_t kTarget = 1'131'914;
    std::vector<std::uint8_t> script;
    const fs::path modules = fs::path(PAGES_DIR) / "node_modules";
    std::error_code error;
    // With the error_code overloads a missing node_modules ends the loop instead of throwing. The
    // size is tested between files, so the last file may overshoot the target.
    for (fs::recursive_directory_iterator it(modules, error), end; !error && it != end && script.size() < kTarget;
         it.increment(error)) {
      if (!it->is_regular_file() || it->path().extension() != ".js") continue;
      std::ifstream in(it->path(), std::ios::binary);
      script.insert(script.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Cuts the overshoot, even in the middle of a statement, since the script is served and not
    // run. The min keeps a shorter script as it is: 400,000 bytes stay 400,000 and are not padded
    // with zeros.
    script.resize(std::min(script.size(), kTarget));
    return vormix::embedder::to_table(vormix::embedder::build_embedding(
        {{"/index.html", {'<', 'p', '>'}}, {"/assets/index.00000000.js", script}}));
  }();
  return table;
}

void BM_ServeFullSizePageScript(benchmark::State& state) {
  serve(state, full_size_table(), "/assets/index.00000000.js");
}
BENCHMARK(BM_ServeFullSizePageScript)->Unit(benchmark::kMillisecond);

void BM_ServeIndexPage(benchmark::State& state) { serve(state, vormix::embedded_assets(), "/"); }
BENCHMARK(BM_ServeIndexPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
