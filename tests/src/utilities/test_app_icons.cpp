/*
 * Checks the way from an application's path to the path of a PNG in the icon cache. Most tests
 * build a bundle in a temporary home, ask for its icon through the fixture's icon() and compare
 * the answer with the files then found in the cache. The generic icon is 256 pixels wide and the
 * bundles' own icons are 128 or 512, so the width of a PNG tells where it came from. The remaining
 * tests need no fixture: they cover the cached file names and the generic icon that is shipped.
 */
#include <gtest/gtest.h>

#include "src/utilities/app_icons.h"
#include "src/utilities/icns.h"
#include "src/utilities/image.h"
#include "src/utilities/generic_icon.h"
#include "tests/support/bundle_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Bundle;

// Members are initialised in the order they are declared, so home has to stay first and cache
// before generic. Nothing here creates the cache folder; that is left to the call under test.
class AppIcons : public testing::Test {
 protected:
  fixtures::TempDir home;
  platform::PathService paths{"com.vormix.app", {home.path() / "data", home.path() / "cache", home.path() / "config"}};
  fs::path apps = home.path() / "Applications";
  fs::path generic_source = home.path() / "GenericApplicationIcon.icns";
  fs::path cache = home.path() / "cache" / "Vormix" / "local-app-icons";
  fs::path generic = cache / "generic-application-icon.png";

  // An ic08 element is 256 pixels wide, a size no bundle in these tests uses for its own icon.
  void SetUp() override { fixtures::write_file(generic_source, fixtures::icns_of({"ic08"})); }

  // The generic source is passed in, so these tests do not depend on the icon shipped with the
  // build.
  std::string icon(const fs::path& app) { return vormix::get_macos_app_icon(app.string(), paths, generic_source); }
};

// One bundle with the answer expected for it. The bundle's fields are its Info.plist text, the
// icon's file name and the icon's bytes; an empty text or icon means that file is not written.
struct FallbackCase {
  const char* name;
  Bundle bundle;
  bool cached;         // the bundle's own PNG, else the generic icon
  const char* output;  // standard output of the call
};

class Fallbacks : public AppIcons, public testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallbacks, AnswerTheBundlesPngOrTheGenericIcon) {
  const FallbackCase& c = GetParam();
  const fs::path app = fixtures::make_bundle(apps / "Some App.app", c.bundle);
  fixtures::CaptureStdout out;
  const std::string result = icon(app);
  EXPECT_EQ(out.text(), c.output);
  // The name comes from the bundle's folder: "Some App.app" loses its extension, is lower-cased
  // and has its space replaced.
  const fs::path own = cache / "some_app.png";
  EXPECT_EQ(result, (c.cached ? own : generic).string());
  // When the answer is the generic icon, a failed conversion must not have left a file under the
  // bundle's own name, since a later call could take it for a cached icon.
  EXPECT_EQ(fs::exists(own), c.cached);
  // Checked in every case, because the call makes the generic icon even when the bundle has a
  // usable one.
  EXPECT_EQ(fixtures::png_side(generic), 256u);
  if (c.cached) {
    EXPECT_EQ(fixtures::png_side(own), 128u);
  }
}

const auto kIcon = fixtures::icns_of({"ic07"});

INSTANTIATE_TEST_SUITE_P(
    Cases, Fallbacks,
    testing::Values(
        FallbackCase{"name_without_extension", {fixtures::icon_plist("AppIcon"), "AppIcon.icns", kIcon}, true, ""},
        FallbackCase{"name_with_extension", {fixtures::icon_plist("AppIcon.icns"), "AppIcon.icns", kIcon}, true, ""},
        FallbackCase{"icns_inside_the_name", {fixtures::icon_plist("App.icns.old"), "App.icns.old", kIcon}, true, ""},
        FallbackCase{"binary_info_plist",
                     {fixtures::to_binary(fixtures::icon_plist("AppIcon")), "AppIcon.icns", kIcon}, true, ""},
        FallbackCase{"no_info_plist", {"", "AppIcon.icns", kIcon}, false, ""},
        FallbackCase{"info_plist_not_a_plist", {"garbage", "AppIcon.icns", kIcon}, false, ""},
        FallbackCase{"no_icon_key", {fixtures::xml_plist("<key>CFBundleName</key><string>A</string>"), "AppIcon.icns",
                                     kIcon},
                     false, ""},
        FallbackCase{"icon_file_missing", {fixtures::icon_plist("AppIcon"), "Other.icns", kIcon}, false, ""},
        FallbackCase{"no_accepted_type",
                     {fixtures::icon_plist("AppIcon"), "AppIcon.icns", fixtures::icns_of({"ic10", "ic11"})}, false,
                     ""},
        FallbackCase{"jpeg2000_element",
                     {fixtures::icon_plist("AppIcon"), "AppIcon.icns",
                      fixtures::icns({{"ic09", fixtures::jpeg2000_data()}, {"ic07", fixtures::png(128)}})},
                     false, "JPEG 2000 image data is not supported by this decoder\n"},
        FallbackCase{"not_an_icon_family",
                     {fixtures::icon_plist("AppIcon"), "AppIcon.icns", std::vector<std::uint8_t>{'x', 'y'}}, false,
                     ""},
        FallbackCase{"icon_name_leaves_the_bundle",
                     {fixtures::icon_plist("../../../../GenericApplicationIcon"), "AppIcon.icns", kIcon}, false, ""}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// Both bundles map to foo_bar.png although they lie in different folders. The second holds a 128
// pixel icon, so a width of 512 at the end proves that the first PNG was neither replaced nor
// converted again.
TEST_F(AppIcons, NamesAreSharedAndTheFirstConversionWins) {
  const auto foo_bar = fixtures::make_bundle(apps / "Foo Bar.app", {fixtures::icon_plist("A"), "A.icns",
                                                                   fixtures::icns_of({"ic09"})});
  const auto other = fixtures::make_bundle(home.path() / "elsewhere" / "foo_bar.app",
                                           {fixtures::icon_plist("B"), "B.icns", fixtures::icns_of({"ic07"})});
  const auto first = icon(foo_bar);
  EXPECT_EQ(first, (cache / "foo_bar.png").string());
  EXPECT_EQ(icon(other), first);
  EXPECT_EQ(fixtures::png_side(first), 512u);
}

TEST_F(AppIcons, AStaleCachedPngIsStillReturned) {
  auto bundle = Bundle{fixtures::icon_plist("AppIcon"), "AppIcon.icns", fixtures::icns_of({"ic07"})};
  const auto app = fixtures::make_bundle(apps / "Editor.app", bundle);
  const auto path = icon(app);
  const auto before = fixtures::read_file(path);
  // The bundle now holds a 512 pixel icon, yet the next call must leave the cached bytes as they
  // were: the cache is not compared with its source.
  fixtures::write_file(app / "Contents" / "Resources" / "AppIcon.icns", fixtures::icns_of({"ic09"}));
  EXPECT_EQ(icon(app), path);
  EXPECT_EQ(fixtures::read_file(path), before);
  // Only removing the file brings the new icon.
  fs::remove(path);
  EXPECT_EQ(icon(app), path);
  EXPECT_EQ(fixtures::png_side(path), 512u);
}

// The PNG is put into the cache beforehand under the name this bundle maps to. The generic answer
// shows that an Info.plist which cannot be parsed rules out the cached file too.
TEST_F(AppIcons, ACachedPngIsNotReturnedWhenInfoPlistCannotBeRead) {
  fixtures::write_file(cache / "broken.png", fixtures::png(128));
  const auto app = fixtures::make_bundle(apps / "Broken.app", {"<plist>", "AppIcon.icns", kIcon});
  EXPECT_EQ(icon(app), generic.string());
}

// The second call answers with the bundle's own PNG and still restores the generic one, so making
// the generic icon does not depend on needing it for the answer.
TEST_F(AppIcons, TheGenericIconIsMadeAgainWhenDeleted) {
  const auto app = fixtures::make_bundle(apps / "Plain.app", {});
  EXPECT_EQ(icon(app), generic.string());
  fs::remove(generic);
  const auto other = fixtures::make_bundle(apps / "Shiny.app", {fixtures::icon_plist("I"), "I.icns", kIcon});
  EXPECT_EQ(icon(other), (cache / "shiny.png").string());
  EXPECT_EQ(fixtures::png_side(generic), 256u);
}

// Without its source the generic icon cannot be made. Each call tries again and prints one line,
// which is why the text appears twice. The first call still answers with the generic path although
// no file is there, so callers cannot take a non-empty answer as proof that the file exists.
TEST_F(AppIcons, AFailedGenericConversionIsReportedAndTheCallGoesOn) {
  fs::remove(generic_source);
  const auto plain = fixtures::make_bundle(apps / "Plain.app", {});
  const auto shiny = fixtures::make_bundle(apps / "Shiny.app", {fixtures::icon_plist("I"), "I.icns", kIcon});
  fixtures::CaptureStdout out;
  EXPECT_EQ(icon(plain), generic.string());
  EXPECT_EQ(icon(shiny), (cache / "shiny.png").string());
  EXPECT_EQ(out.text(), "Error while adding generic icon\nError while adding generic icon\n");
  EXPECT_FALSE(fs::exists(generic));
}

TEST_F(AppIcons, CacheFoldersAreCreatedOneLevelAtATime) {
  const auto app = fixtures::make_bundle(apps / "Plain.app", {});
  EXPECT_FALSE(fs::exists(home.path() / "cache"));
  EXPECT_EQ(icon(app), generic.string());
  EXPECT_TRUE(fs::is_directory(cache));
  // The mask keeps the permission bits alone; the new folder must be open to its owner and to
  // nobody else (0700).
  EXPECT_EQ(fs::status(home.path() / "cache").permissions() & fs::perms::all, fs::perms::owner_all);

  // A file in place of a folder leaves the answer empty.
  fs::remove_all(home.path() / "cache" / "Vormix");
  // A regular file now stands where the folder is needed, so the cache folder cannot be created.
  fixtures::write_file(home.path() / "cache" / "Vormix", std::string("a file"));
  EXPECT_EQ(icon(app), "");
  // So does a path without a final name component.
  EXPECT_EQ(vormix::get_macos_app_icon("/", paths, generic_source), "");
  EXPECT_EQ(vormix::get_macos_app_icon("", paths, generic_source), "");
}

TEST_F(AppIcons, NoTemporaryFilesStayInTheCache) {
  for (const char* name : {"A.app", "B.app", "C.app"})
    icon(fixtures::make_bundle(apps / name, {fixtures::icon_plist("I"), "I.icns", kIcon}));
  std::vector<std::string> names;
  // Directory iteration has no fixed order, so the names are sorted before they are compared as a
  // whole. An extra file of any name would fail the test.
  for (const auto& e : fs::directory_iterator(cache)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c.png", "generic-application-icon.png"}));
}

// The table fixes the finer rules: a trailing slash is ignored, only the last extension goes
// (Foo.Bar.app gives foo.bar.png), each space becomes its own underscore, a tab stays, and letters
// outside ASCII are lower-cased as well. A path without a final component gives an empty name.
TEST(CachedIconFileName, LowerCasesTheStemAndReplacesSpaces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/Applications/Foo Bar.app", "foo_bar.png"},
      {"/Applications/foo_bar.app", "foo_bar.png"},
      {"/Applications/Foo Bar.app/", "foo_bar.png"},
      {"/x/Foo.Bar.app", "foo.bar.png"},
      {"/x/Ärger  Über ΣΟΦΙΑ.app", "ärger__über_σοφια.png"},
      {"/x/NoExtension", "noextension.png"},
      {"/x/Tab\tName.app", "tab\tname.png"},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(vormix::cached_icon_file_name(path), name) << path;
  // Bytes that are no UTF-8 still give a plain file name.
  const auto name = vormix::cached_icon_file_name("/x/Bad\xff Name.app");
  EXPECT_EQ(name.find('/'), std::string::npos);
  // Only the last nine characters are compared, which leaves open what becomes of the invalid
  // byte; the space and the capital after it must still be converted.
  EXPECT_EQ(name.substr(name.size() - 9), "_name.png");
}

// The build ships the generic application icon beside the executable.
TEST(GenericIcon, ShippedIconIsAnIcnsWithAPngElement) {
  const auto source = vormix::generic_application_icon_source();
  ASSERT_TRUE(fs::exists(source)) << source;
  const auto family = vormix::parse_icon_family(fixtures::read_file(source));
  ASSERT_TRUE(family) << family.message();
  const auto* element = vormix::first_accepted_element(family.value());
  ASSERT_NE(element, nullptr);
  const std::string_view data(reinterpret_cast<const char*>(element->data.data()), element->data.size());
  EXPECT_TRUE(platform::is_png_data(data));
  const auto image = vormix::decode_icon_image(data);
  ASSERT_TRUE(image);
  // The decoded image must have the size its element type stands for, so a picture stored under
  // the wrong type fails here.
  EXPECT_EQ(image.value().width, vormix::icon_type(element->type)->pixels);
}

}  // namespace
