// Runs a fuzz entry point over a seed corpus without libFuzzer: every seed
// whole and cut short at many lengths, so truncated input of every kind in
// the corpus is exercised by a plain build.
//
//   <program> <corpus dir or file>...
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replay(const std::vector<std::uint8_t>& seed) {
  LLVMFuzzerTestOneInput(seed.data(), seed.size());
  // Every prefix of small seeds, about 256 evenly spaced ones of larger.
  const std::size_t step = std::max<std::size_t>(1, seed.size() / 256);
  for (std::size_t n = 0; n < seed.size(); n += step) {
    std::vector<std::uint8_t> cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n));
    LLVMFuzzerTestOneInput(cut.data(), cut.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t seeds = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& e : std::filesystem::directory_iterator(argv[i]))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.emplace_back(argv[i]);
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      if (!in) {
        std::cerr << "cannot read " << f << '\n';
        return 1;
      }
      replay({std::istreambuf_iterator<char>(in), {}});
      ++seeds;
    }
  }
  std::cout << "replayed " << seeds << " seeds\n";
  return seeds > 0 ? 0 : 1;
}
