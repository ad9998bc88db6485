// Time of the database start-up run (`init`): on an empty directory (both
// files created, 13 + 1 migrations applied) and on files already migrated
// (nothing to do). Files live under $TMPDIR, on the disk they would use.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "src/database/mod.h"

namespace {

namespace fs = std::filesystem;
using vormix::database::init;

fs::path make_temp_dir() {
  std::string tmpl = (fs::temp_directory_path() / "vormix-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

platform::PathService paths_under(const fs::path& root) {
  return platform::PathService("com.vormix.app", {root / "data", root / "cache", root / "config"});
}

// The banner lines go nowhere: a stream without a buffer drops them.
std::ostream& discard() {
  static std::ostream sink(nullptr);
  return sink;
}

void BM_InitFresh(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = make_temp_dir();
    const platform::PathService paths = paths_under(root);
    state.ResumeTiming();

    if (!init(paths, discard())) state.SkipWithError("init failed");

    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InitAlreadyMigrated(benchmark::State& state) {
  const fs::path root = make_temp_dir();
  const platform::PathService paths = paths_under(root);
  if (!init(paths, discard())) state.SkipWithError("first init failed");
  for (auto _ : state) {
    if (!init(paths, discard())) state.SkipWithError("init failed");
  }
  fs::remove_all(root);
}
BENCHMARK(BM_InitAlreadyMigrated)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
