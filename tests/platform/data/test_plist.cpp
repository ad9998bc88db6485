/*
 * Checks which property lists yield an icon name and which are refused. A table of in-memory
 * inputs drives one parameterised test of parse_plist, a second test sends real files through
 * read_plist, and a third looks up other keys with PropertyList. Binary inputs are converted from
 * the XML fixture, except the one with a duplicate key, which has its own builder.
 */
#include <gtest/gtest.h>

#include "platform/data/plist/plist.h"
#include "tests/support/bundle_fixtures.h"

namespace {

using fixtures::icon_plist;
using fixtures::xml_plist;

struct PlistCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and use only
  // letters, digits and underscores.
  const char* name;
  std::string bytes;
  std::optional<std::string> icon_file;  // nullopt: the read fails
};

class PlistRead : public testing::TestWithParam<PlistCase> {};

TEST_P(PlistRead, ReadsOnlyAUniqueStringKeyOfARootDictionary) {
  const PlistCase& c = GetParam();
  const auto plist = platform::parse_plist(c.bytes);
  // Has to be an ASSERT: if parsing succeeded where nullopt is expected, going on would
  // dereference an empty icon_file.
  ASSERT_EQ(plist.has_value(), c.icon_file.has_value());
  if (plist) {
    EXPECT_EQ(plist->CFBundleIconFile, *c.icon_file);
  }
}

// Holds the icon key at two depths but never at the root. Alone it must fail; beside a root key
// the result must be "Root", not "Inner" or "Deepest".
const std::string kNested =
    "<key>Outer</key><dict><key>CFBundleIconFile</key><string>Inner</string>"
    "<key>Deeper</key><dict><key>CFBundleIconFile</key><string>Deepest</string></dict></dict>";

// A key that is present is not enough: its value must be a string and it must occur once, so two
// values "A" and "B" fail rather than one winning. In the last case the hex escape \xfe ends only
// because "<" is no hex digit; a letter from a to f straight after it would be absorbed into the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistRead,
    testing::Values(
        PlistCase{"xml", icon_plist("AppIcon"), "AppIcon"},
        PlistCase{"binary", fixtures::to_binary(icon_plist("AppIcon.icns")), "AppIcon.icns"},
        PlistCase{"non_ascii_value", icon_plist("Ïcône"), "Ïcône"},
        PlistCase{"entity_in_value", icon_plist("A&amp;B"), "A&B"},
        PlistCase{"missing_key", xml_plist("<key>CFBundleName</key><string>App</string>"), std::nullopt},
        PlistCase{"key_case_differs", xml_plist("<key>CFBundleIconfile</key><string>A</string>"), std::nullopt},
        PlistCase{"duplicate_key_xml",
                  xml_plist("<key>CFBundleIconFile</key><string>A</string>"
                            "<key>CFBundleIconFile</key><string>B</string>"),
                  std::nullopt},
        PlistCase{"duplicate_key_binary", fixtures::binary_plist_with_duplicate_key(), std::nullopt},
        PlistCase{"integer_value", xml_plist("<key>CFBundleIconFile</key><integer>3</integer>"), std::nullopt},
        PlistCase{"dict_value", xml_plist("<key>CFBundleIconFile</key><dict/>"), std::nullopt},
        PlistCase{"root_is_array",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>CFBundleIconFile</string>"
                  "</array></plist>",
                  std::nullopt},
        PlistCase{"only_nested_keys", xml_plist(kNested), std::nullopt},
        PlistCase{"nested_keys_beside_root_key", xml_plist(kNested + "<key>CFBundleIconFile</key><string>Root</string>"),
                  "Root"},
        PlistCase{"empty", "", std::nullopt},
        PlistCase{"not_a_plist", "CFBundleIconFile = AppIcon", std::nullopt},
        PlistCase{"unclosed_xml", icon_plist("AppIcon").substr(0, 120), std::nullopt},
        PlistCase{"truncated_binary", fixtures::to_binary(icon_plist("AppIcon")).substr(0, 30), std::nullopt},
        PlistCase{"invalid_utf8_key", xml_plist("<key>CFBundle\xff\xfe</key><string>A</string>"), std::nullopt}),
    [](const testing::TestParamInfo<PlistCase>& info) { return std::string(info.param.name); });

TEST(PlistFile, MissingOrOversizedFileFails) {
  fixtures::TempDir dir;
  EXPECT_FALSE(platform::read_plist(dir.path() / "Info.plist"));
  EXPECT_FALSE(platform::read_plist(dir.path()));  // a folder
  const auto big = dir.path() / "big.plist";
  // The value alone fills the whole limit, so the surrounding XML pushes the file over it.
  fixtures::write_file(big, icon_plist(std::string(platform::kMaxPlistBytes, 'x')));
  EXPECT_FALSE(platform::read_plist(big));
  const auto good = dir.path() / "good.plist";
  fixtures::write_file(good, fixtures::to_binary(icon_plist("Good")));
  ASSERT_TRUE(platform::read_plist(good));
  EXPECT_EQ(platform::read_plist(good)->CFBundleIconFile, "Good");
}

TEST(PropertyList, NamesOfOtherKeysCanBeRead) {
  const auto list = platform::PropertyList::parse(
      xml_plist("<key>CFBundleName</key><string>Name</string><key>CFBundleDisplayName</key><string>Shown</string>"));
  ASSERT_TRUE(list);
  // The lookup gives an optional, which compares unequal to a text when empty, so no separate
  // presence check is needed.
  EXPECT_EQ(list->unique_string("CFBundleDisplayName"), "Shown");
  EXPECT_EQ(list->unique_string("CFBundleName"), "Name");
  EXPECT_EQ(list->unique_string("CFBundleExecutable"), std::nullopt);
}

}  // namespace
