#pragma once
// Turns a folder of built pages into the content of an asset table:
// Brotli streams (identical contents stored once) and the script hashes
// that the pages' content-security policy admits.
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/assets/asset_table.h"

namespace vormix::embedder {

struct SourceAsset {
  std::string key;  // "/" + path relative to the folder, "/" separated
  std::vector<std::uint8_t> bytes;
};

struct Embedding {
  std::vector<std::vector<std::uint8_t>> streams;  // unique Brotli streams
  std::map<std::string, std::size_t> keys;         // key -> index in streams
  std::vector<std::string> script_hashes;          // one per script asset, by key
  std::map<std::string, std::vector<std::string>> page_script_hashes;  // per HTML page
  std::uint64_t content_bytes = 0;                 // all assets, uncompressed
};

// Every regular file below `dist`, sorted by key. Throws
// std::runtime_error when the folder cannot be read.
std::vector<SourceAsset> collect_assets(const std::filesystem::path& dist);

// "'sha256-" + Base64 of the SHA-256 digest + "'".
std::string script_hash(std::string_view bytes);

// The text of every script element of an HTML document, in document order
// (empty for an element that only loads a file).
std::vector<std::string> script_element_texts(std::string_view html);

// Compresses and hashes the assets. Throws std::runtime_error when the
// compressor fails.
Embedding build_embedding(const std::vector<SourceAsset>& assets);

// The table that the generated source builds, made in memory.
platform::AssetTable to_table(const Embedding& embedding);

// C++ source defining vormix::embedded_assets().
void write_source(const Embedding& embedding, std::ostream& out);

}  // namespace vormix::embedder
