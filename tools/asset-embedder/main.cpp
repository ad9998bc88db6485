// asset-embedder DIST OUTPUT.cpp
// Reads the built pages below DIST and writes the C++ source of their asset
// table: Brotli streams (identical contents stored once) and script hashes.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/asset-embedder/embedding.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: asset-embedder DIST OUTPUT.cpp\n";
    return 2;
  }
  try {
    const auto assets = vormix::embedder::collect_assets(argv[1]);
    if (assets.empty()) throw std::runtime_error(std::string("no assets in ") + argv[1]);
    const auto embedding = vormix::embedder::build_embedding(assets);

    // Written beside the output and renamed, so that an interrupted run
    // never leaves a half source that a later build would take as current.
    const std::filesystem::path output = argv[2];
    auto partial = output;
    partial += ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      vormix::embedder::write_source(embedding, out);
      if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, output);

    std::size_t stored = 0;
    for (const auto& stream : embedding.streams) stored += stream.size();
    std::cout << "asset-embedder: " << embedding.keys.size() << " assets, " << embedding.streams.size()
              << " streams, " << embedding.content_bytes << " bytes stored as " << stored << '\n';
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "asset-embedder: " << error.what() << '\n';
    return 1;
  }
}
