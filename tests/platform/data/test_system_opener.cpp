// Opening with the system, through GIO, against a private XDG setup: a
// handler application of our own records what it was asked to open.
#include "platform/data/shell_bridge/shell_bridge.h"

#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using platform::ShellBridge;
using platform::ShellBridgeError;
using services_test::TempDir;

void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

constexpr auto error_of = &services_test::error_of<ShellBridgeError>;

class SystemOpener : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    const std::string recorder = *dir / "recorder";
    write_file(recorder, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (*dir / "opened") + ".tmp\" && mv \"" +
                             (*dir / "opened") + ".tmp\" \"" + (*dir / "opened") + "\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    write_file(*dir / "data/applications/services-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                   " %u\nMimeType=x-scheme-handler/svctest;text/plain;\n");
    write_file(*dir / "config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/svctest=services-recorder.desktop\n"
               "text/plain=services-recorder.desktop\n");
    for (const char* place : {"data/applications/launcher.desktop", "data/applications/sub/Nested.DESKTOP",
                              "outside.desktop", "Outside.DESKTOP", "data/applications/../elsewhere.desktop"}) {
      write_file(*dir / place, "[Desktop Entry]\nType=Application\nName=Launcher\nExec=" + recorder +
                                   " launched-from-" + std::filesystem::path(place).filename().string() + "\n");
    }
    std::filesystem::create_directory_symlink(dir->path(), *dir / "data/applications/link-outside");
    write_file(*dir / "note.txt", "hello\n");
    // GIO reads these once, at its first use: set them before anything runs.
    setenv("XDG_DATA_HOME", (*dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*dir / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/usr/share", 1);
    setenv("XDG_CONFIG_DIRS", (*dir / "no-system-config").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "", 1);
  }
  static void TearDownTestSuite() { delete dir; }

  // What the recorder was last asked to open; waits a bounded time for it.
  static std::string opened() {
    const std::string path = *dir / "opened";
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(path);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    std::filesystem::remove(path);
    return text;
  }

  static TempDir* dir;
};
TempDir* SystemOpener::dir = nullptr;

TEST_F(SystemOpener, AUrlGoesToItsDefaultHandler) {
  ShellBridge bridge;
  bridge.handle("open", {{"path", "svctest:hello?x=1"}}, platform::ShellScope());
  EXPECT_EQ(opened(), "svctest:hello?x=1");
}

TEST_F(SystemOpener, AFileGoesToTheHandlerOfItsType) {
  ShellBridge bridge;
  bridge.open(*dir / "note.txt");
  EXPECT_EQ(opened(), *dir / "note.txt");  // GIO hands a local file over as its path
}

TEST_F(SystemOpener, ADesktopEntryIsLaunchedOnlyFromAnApplicationsFolder) {
  ShellBridge bridge;
  struct Launched {
    std::string target;
    std::string recorded;
  } launched[] = {
      {*dir / "data/applications/launcher.desktop", "launched-from-launcher.desktop"},
      {*dir / "data/applications/sub/Nested.DESKTOP", "launched-from-Nested.DESKTOP"},
      {"file://" + (*dir / "data/applications/launcher.desktop"), "launched-from-launcher.desktop"},
  };
  for (const auto& c : launched) {
    bridge.open(c.target);
    EXPECT_EQ(opened(), c.recorded) << c.target;
  }
  const std::string refusal = ": a desktop entry is launched only from an applications folder";
  const std::string refused[] = {
      *dir / "outside.desktop",
      "file://" + (*dir / "outside.desktop"),
      *dir / "Outside.DESKTOP",
      *dir / "data/applications/../elsewhere.desktop",
      *dir / "data/applications/link-outside/outside.desktop",
      "/tmp/no-such-entry.desktop",
  };
  for (const auto& target : refused) EXPECT_EQ(error_of([&] { bridge.open(target); }), "cannot open " + target + refusal);
  // Nothing of the refused entries ran.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(*dir / "opened"));
}

TEST_F(SystemOpener, TargetsThatCannotBeOpenedAreRefused) {
  ShellBridge bridge;
  EXPECT_EQ(error_of([&] { bridge.open("relative/path.txt"); }),
            "cannot open relative/path.txt: not an absolute path or a URL");
  EXPECT_EQ(error_of([&] { bridge.open("line\nbreak"); }),
            "target not allowed by the open pattern: line\nbreak");
  EXPECT_NE(error_of([&] { bridge.open("nohandler-scheme:x"); }).find("cannot open nohandler-scheme:x"),
            std::string::npos);
  ShellBridge https_only("https://.*");
  EXPECT_EQ(error_of([&] { https_only.open("svctest:x"); }),
            "target not allowed by the open pattern: svctest:x");
  EXPECT_EQ(error_of([&] { bridge.handle("open", {{"path", 3}}, platform::ShellScope()); }),
            "missing text argument \"path\"");
}

}  // namespace
