#include "tools/asset-embedder/embedding.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vormix::embedder {
namespace {

namespace fs = std::filesystem;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_script_key(std::string_view key) { return ends_with(key, ".js") || ends_with(key, ".mjs"); }

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             bytes.data(), &size, out.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Position of `needle` (lower case) in `hay` from `from`, ignoring case.
std::size_t find_nocase(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) same = lower(hay[i + k]) == needle[k];
    if (same) return i;
  }
  return std::string_view::npos;
}

// End of a start tag that begins at `open` (just past its ">"), skipping
// quoted attribute values.
std::size_t start_tag_end(std::string_view html, std::size_t open) {
  char quote = 0;
  for (std::size_t i = open; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

void write_escaped(std::ostream& out, std::string_view text) {
  out << '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Three octal digits: an escape that never swallows the next character.
      const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                             static_cast<char>('0' + (byte & 7))};
      out.write(digits, sizeof digits);
    } else {
      out << c;
    }
  }
  out << '"';
}

void write_string_list(std::ostream& out, const std::vector<std::string>& items) {
  out << '{';
  for (std::size_t i = 0; i < items.size(); ++i) {
    out << (i ? ",\n      " : "\n      ");
    write_escaped(out, items[i]);
  }
  out << '}';
}

}  // namespace

std::vector<SourceAsset> collect_assets(const fs::path& dist) {
  std::error_code error;
  if (!fs::is_directory(dist, error)) throw std::runtime_error("not a folder: " + dist.string());
  std::vector<SourceAsset> assets;
  for (fs::recursive_directory_iterator it(dist, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const auto relative = fs::relative(it->path(), dist).generic_string();
    assets.push_back({"/" + relative, read_file(it->path())});
  }
  if (error) throw std::runtime_error("cannot list " + dist.string() + ": " + error.message());
  std::sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return assets;
}

std::string script_hash(std::string_view bytes) {
  static const int ready = sodium_init();  // SHA-256 needs no more than this
  (void)ready;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

std::vector<std::string> script_element_texts(std::string_view html) {
  std::vector<std::string> texts;
  std::size_t at = 0;
  while ((at = find_nocase(html, "<script", at)) != std::string_view::npos) {
    const std::size_t after_name = at + 7;
    // "<scripts>" or "<script-x>" are other elements.
    if (after_name < html.size() && !std::isspace(static_cast<unsigned char>(html[after_name])) &&
        html[after_name] != '>' && html[after_name] != '/') {
      at = after_name;
      continue;
    }
    const auto text_start = start_tag_end(html, after_name);
    if (text_start == std::string_view::npos) break;
    auto close = find_nocase(html, "</script", text_start);
    if (close == std::string_view::npos) close = html.size();
    texts.emplace_back(html.substr(text_start, close - text_start));
    at = close;
  }
  return texts;
}

Embedding build_embedding(const std::vector<SourceAsset>& assets) {
  Embedding embedding;
  std::map<std::vector<std::uint8_t>, std::size_t> stored;  // content -> stream index
  for (const auto& asset : assets) {
    embedding.content_bytes += asset.bytes.size();
    auto [it, fresh] = stored.try_emplace(asset.bytes, embedding.streams.size());
    if (fresh) embedding.streams.push_back(brotli_compress(asset.bytes));
    embedding.keys[asset.key] = it->second;
    if (is_script_key(asset.key)) embedding.script_hashes.push_back(script_hash(as_text(asset.bytes)));
    if (ends_with(asset.key, ".html")) {
      auto& page = embedding.page_script_hashes[asset.key];
      for (const auto& text : script_element_texts(as_text(asset.bytes))) page.push_back(script_hash(text));
    }
  }
  return embedding;
}

platform::AssetTable to_table(const Embedding& embedding) {
  platform::AssetTable table;
  for (const auto& [key, index] : embedding.keys) table.add_owned(key, embedding.streams[index]);
  table.set_script_hashes(embedding.script_hashes);
  for (const auto& [page, hashes] : embedding.page_script_hashes) table.set_page_script_hashes(page, hashes);
  return table;
}

void write_source(const Embedding& embedding, std::ostream& out) {
  out << "// Generated by asset-embedder from the pages build; do not edit.\n"
         "#include \"tools/asset-embedder/embedded_assets.h\"\n\n"
         "#include <cstdint>\n\n"
         "namespace vormix {\nnamespace {\n\n";
  for (std::size_t i = 0; i < embedding.streams.size(); ++i) {
    out << "const std::uint8_t kStream" << i << "[] = {";
    const auto& stream = embedding.streams[i];
    for (std::size_t k = 0; k < stream.size(); ++k) {
      out << (k % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(stream[k]) << ',';
    }
    out << "\n};\n";
  }
  out << "\nplatform::AssetTable make_table() {\n  platform::AssetTable table;\n";
  for (const auto& [key, index] : embedding.keys) {
    out << "  table.add(";
    write_escaped(out, key);
    out << ", {kStream" << index << ", sizeof kStream" << index << "});\n";
  }
  out << "  table.set_script_hashes(";
  write_string_list(out, embedding.script_hashes);
  out << ");\n";
  for (const auto& [page, hashes] : embedding.page_script_hashes) {
    out << "  table.set_page_script_hashes(";
    write_escaped(out, page);
    out << ", ";
    write_string_list(out, hashes);
    out << ");\n";
  }
  out << "  return table;\n}\n\n}  // namespace\n\n"
         "const platform::AssetTable& embedded_assets() {\n"
         "  static const platform::AssetTable table = make_table();\n"
         "  return table;\n}\n\n}  // namespace vormix\n";
}

}  // namespace vormix::embedder
