// Property lists (XML and binary) as application bundles carry them in
// Contents/Info.plist.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Info.plist files are small; anything larger is not read at all.
inline constexpr std::size_t kMaxPlistBytes = 8u << 20;

// A parsed property list. For XML it also keeps the keys of the root
// dictionary exactly as the file writes them, duplicates included: the XML
// reader of libplist keeps only the last of two equal keys, and a bundle
// whose key occurs twice must be told apart from a sound one.
class PropertyList {
 public:
  static std::optional<PropertyList> parse(std::string_view bytes);
  static std::optional<PropertyList> load(const std::filesystem::path& file);

  bool root_is_dictionary() const;
  // How often `key` occurs among the root dictionary's keys (exact match).
  std::size_t key_count(std::string_view key) const;
  // The string value of a root key that occurs once; nullopt otherwise.
  std::optional<std::string> unique_string(std::string_view key) const;

 private:
  struct Deleter {
    void operator()(void* node) const;
  };
  std::unique_ptr<void, Deleter> root_;
  std::optional<std::vector<std::string>> xml_root_keys_;
};

// The one field the icon code reads from Info.plist.
struct Plist {
  std::string CFBundleIconFile;
};

// Fails when the data is no property list, its root is not a dictionary, or
// "CFBundleIconFile" is missing, occurs twice or is not a string.
std::optional<Plist> parse_plist(std::string_view bytes);
std::optional<Plist> read_plist(const std::filesystem::path& file);

}  // namespace platform
