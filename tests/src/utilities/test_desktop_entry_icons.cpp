// Desktop entries' icons: the icon an entry names (a themed icon of the XDG
// data folders' icon themes, or an absolute image file) rendered at 64 px
// into the icon cache, and the generic icon when none can be had.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "src/utilities/app_icons.h"
#include "src/utilities/desktop_entry_icon.h"
#include "tests/support/bundle_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The icon themes this program sees: GLib reads the XDG folders once, so
// they are set in main before anything else runs.

const char* kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16' fill='red'/></svg>";

void write_theme(const fs::path& data) {
  const fs::path hicolor = data / "icons" / "hicolor";
  fixtures::write_file(hicolor / "index.theme",
                       "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,scalable/apps\n\n"
                       "[48x48/apps]\nSize=48\nType=Fixed\n\n"
                       "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  fixtures::write_file(hicolor / "48x48" / "apps" / "fixture-raster.png", fixtures::png(48));
  fixtures::write_file(hicolor / "scalable" / "apps" / "fixture-vector.svg", std::string_view(kSvg));
}

class DesktopEntryIcons : public testing::Test {
 protected:
  fixtures::TempDir home;
  platform::PathService paths{"com.vormix.app", {home.path() / "data", home.path() / "cache", home.path() / "config"}};
  fs::path entries = home.path() / "applications";
  fs::path generic_source = home.path() / "GenericApplicationIcon.icns";
  fs::path cache = home.path() / "cache" / "Vormix" / "local-app-icons";
  fs::path generic = cache / "generic-application-icon.png";

  void SetUp() override { fixtures::write_file(generic_source, fixtures::icns_of({"ic08"})); }

  fs::path entry(const std::string& name, const std::string& icon_line) {
    const fs::path file = entries / (name + ".desktop");
    fixtures::write_file(file, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + icon_line);
    return file;
  }
  std::string icon(const fs::path& app) { return vormix::get_macos_app_icon(app.string(), paths, generic_source); }
};

struct IconCase {
  const char* name;
  std::string icon_line;  // the entry's Icon line (or anything else)
  bool own;               // a PNG of its own, 64 px wide; else the generic icon
};

class Cases : public DesktopEntryIcons, public testing::WithParamInterface<IconCase> {};

TEST_P(Cases, AnswerTheEntrysPngOrTheGenericIcon) {
  const IconCase& c = GetParam();
  const fs::path file = entry("Some Tool", c.icon_line);
  const std::string result = icon(file);
  const fs::path own = cache / "some_tool.png";
  EXPECT_EQ(result, (c.own ? own : generic).string());
  EXPECT_EQ(fs::exists(own), c.own);
  if (c.own) {
    EXPECT_EQ(fixtures::png_side(own), 64u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Icons, Cases,
    testing::Values(IconCase{"themed_svg", "Icon=fixture-vector\n", true},
                    IconCase{"themed_png_scaled", "Icon=fixture-raster\n", true},
                    IconCase{"themed_name_with_extension", "Icon=fixture-vector.svg\n", true},
                    IconCase{"unknown_themed_name", "Icon=no-such-icon\n", false},
                    IconCase{"relative_path_is_no_name", "Icon=../../icons/hicolor/48x48/apps/fixture-raster.png\n",
                             false},
                    IconCase{"absolute_missing_file", "Icon=/nonexistent/icon.png\n", false},
                    IconCase{"absolute_not_an_image", "Icon=/etc/hostname\n", false},
                    IconCase{"no_icon_key", "Comment=none\n", false},
                    IconCase{"empty_icon", "Icon=\n", false},
                    IconCase{"not_a_key_file", "\x01\x02 garbage [[[\n", false}),
    [](const testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

TEST_F(DesktopEntryIcons, AbsoluteImageFilesAreRenderedToFit) {
  const fs::path svg = home.path() / "images" / "wide.svg";
  fixtures::write_file(svg, std::string_view("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='16'/>"));
  const fs::path file = entry("wide", "Icon=" + svg.string() + "\n");
  EXPECT_EQ(icon(file), (cache / "wide.png").string());
  const auto image = platform::decode_png(fixtures::read_file(cache / "wide.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image.value().width, 64);
  EXPECT_EQ(image.value().height, 32);
}

TEST_F(DesktopEntryIcons, ACachedPngIsReusedAsItStands) {
  const fs::path png = home.path() / "images" / "tool.png";
  fixtures::write_file(png, fixtures::png(16));
  const fs::path file = entry("tool", "Icon=" + png.string() + "\n");
  ASSERT_EQ(icon(file), (cache / "tool.png").string());
  fs::remove(png);
  EXPECT_EQ(icon(file), (cache / "tool.png").string());
  EXPECT_EQ(fixtures::png_side(cache / "tool.png"), 64u);
}

TEST_F(DesktopEntryIcons, OnlyRegularFilesAreRead) {
  // A FIFO would block the reader; a folder is no entry.
  fs::create_directories(entries);
  const fs::path fifo = entries / "pipe.desktop";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(icon(fifo), generic.string());
  const fs::path folder = entries / "folder.desktop";
  fs::create_directories(folder);
  EXPECT_EQ(icon(folder), generic.string());
  const fs::path image_fifo = home.path() / "image.png";
  ASSERT_EQ(::mkfifo(image_fifo.c_str(), 0600), 0);
  EXPECT_EQ(icon(entry("fifo image", "Icon=" + image_fifo.string() + "\n")), generic.string());
}

TEST_F(DesktopEntryIcons, AnOversizedEntryIsNotRead) {
  const fs::path file = entry("big", "Icon=fixture-vector\n" + std::string(vormix::kMaxDesktopEntryBytes, '#'));
  EXPECT_EQ(icon(file), generic.string());
}

}  // namespace

// The icon themes this program sees: GLib reads the XDG folders once, so
// they are set before anything else runs.
int main(int argc, char** argv) {
  fixtures::TempDir data;
  write_theme(data.path());
  ::setenv("XDG_DATA_HOME", (data.path() / "home").c_str(), 1);
  // The system's folders stay after it: the image loaders need its MIME data.
  ::setenv("XDG_DATA_DIRS", (data.path().string() + ":/usr/local/share:/usr/share").c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
