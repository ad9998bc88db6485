// Opening with the system, through GIO, against a private XDG setup: a
// handler application of our own records what it was asked to open.
#include "platform/data/shell_bridge/shell_bridge.h"

#include "platform/core/private_files.h"

#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using platform::ShellBridge;
using platform::ShellBridgeError;
using services_test::TempDir;

// Creates parent folders as needed and replaces an existing file. The stream is a temporary, so
// the text is flushed and closed before the function returns.
void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

constexpr auto error_of = &services_test::error_of<ShellBridgeError>;

// One set of folders, scripts and settings serves the whole suite. Handlers report through a
// single file named opened, so a test must consume each recording before it causes the next.
class SystemOpener : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    const std::string recorder = *dir / "recorder";
    // The script writes to a temporary name and then renames it, so opened() cannot see a
    // half-written file. printf adds no newline, which lets targets be compared exactly.
    write_file(recorder, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (*dir / "opened") + ".tmp\" && mv \"" +
                             (*dir / "opened") + ".tmp\" \"" + (*dir / "opened") + "\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    write_file(*dir / "data/applications/services-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                   " %u\nMimeType=x-scheme-handler/svctest;text/plain;\n");
    // The recorder stands in for every handler a target could reach.
    std::string defaults = "[Default Applications]\ntext/plain=services-recorder.desktop\n";
    for (const char* scheme : {"svctest", "smb", "javascript", "https", "http", "mailto"})
      defaults += std::string("x-scheme-handler/") + scheme + "=services-recorder.desktop\n";
    write_file(*dir / "config/mimeapps.list", defaults);
    // These entries differ in place and spelling, not in what they run; the one with .. lands in
    // data, beside applications. Exec carries a fixed argument with the file name, so a recording
    // tells which entry was started.
    for (const char* place : {"data/applications/launcher.desktop", "data/applications/sub/Nested.DESKTOP",
                              "outside.desktop", "Outside.DESKTOP", "data/applications/../elsewhere.desktop"}) {
      write_file(*dir / place, "[Desktop Entry]\nType=Application\nName=Launcher\nExec=" + recorder +
                                   " launched-from-" + std::filesystem::path(place).filename().string() + "\n");
    }
    // A handler that records the file mask it was started with.
    const std::string mask_recorder = *dir / "mask-recorder";
    write_file(mask_recorder, "#!/bin/sh\numask > \"" + (*dir / "opened") + ".tmp\" && mv \"" + (*dir / "opened") +
                                  ".tmp\" \"" + (*dir / "opened") + "\"\n");
    std::filesystem::permissions(mask_recorder, std::filesystem::perms::owner_all);
    write_file(*dir / "data/applications/mask-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Mask\nExec=" + mask_recorder +
                   " %u\nMimeType=x-scheme-handler/masktest;\n");
    defaults += "x-scheme-handler/masktest=mask-recorder.desktop\n";
    // Replaces the list written above with one that also names the masktest handler.
    write_file(*dir / "config/mimeapps.list", defaults);
    // Points back to the suite's root folder, so outside.desktop can be reached by a path that
    // seems to lie inside applications.
    std::filesystem::create_directory_symlink(dir->path(), *dir / "data/applications/link-outside");
    write_file(*dir / "note.txt", "hello\n");
    // GIO reads these once, at its first use: set them before anything runs.
    setenv("XDG_DATA_HOME", (*dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*dir / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/usr/share", 1);
    // This folder is never created, so no defaults come from it, and the empty desktop name set
    // next keeps desktop-specific lists out.
    setenv("XDG_CONFIG_DIRS", (*dir / "no-system-config").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "", 1);
  }
  static void TearDownTestSuite() { delete dir; }

  // What the recorder was last asked to open; waits a bounded time for it.
  static std::string opened() {
    const std::string path = *dir / "opened";
    // A handler is a process of its own and may finish after open returns, so its file is polled
    // for: 500 rounds of 10 ms, about 5 seconds. If nothing arrives, the read fails and the answer
    // is an empty string.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(path);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    // Removed so that the next call waits for a new recording instead of reading this one.
    std::filesystem::remove(path);
    return text;
  }

  static TempDir* dir;
};
TempDir* SystemOpener::dir = nullptr;

TEST_F(SystemOpener, AUrlGoesToItsDefaultHandler) {
  ShellBridge bridge;
  // The svctest scheme needs the user source. The second call names no source and uses https,
  // which the stricter source may open too; an unknown source is refused even for https.
  bridge.handle("open", {{"path", "svctest:hello?x=1"}, {"source", "user"}}, platform::ShellScope());
  EXPECT_EQ(opened(), "svctest:hello?x=1");
  bridge.handle("open", {{"path", "https://example.test/a?b=1"}}, platform::ShellScope());
  EXPECT_EQ(opened(), "https://example.test/a?b=1");
  EXPECT_EQ(error_of([&] { bridge.handle("open", {{"path", "https://x.test"}, {"source", "page"}}, {}); }),
            "unknown source of a target to open: \"page\"");
}

// What each source may open: data from elsewhere only web and mail links,
// the user's own targets any URL, and a local file only as an application.
TEST_F(SystemOpener, EachSourceOpensOnlyWhatItMay) {
  using platform::OpenSource;
  ShellBridge bridge;
  const std::string note = *dir / "note.txt";
  const std::string entry = "file://" + (*dir / "data/applications/launcher.desktop");
  const std::string links = " is not opened from here (only https:, http:, mailto:)";
  const std::string not_an_app = ": a local file is opened only when it is a desktop entry in an applications folder";
  struct Case {
    OpenSource source;
    std::string target;
    std::string recorded;  // what the handler got; empty when refused
    std::string refusal;   // the error when refused
  };
  // Refusals repeat the target as given but name the scheme in lower case, as for SMB. A bare path
  // counts as scheme file. An entry opened by the user is launched, not passed to a handler, so
  // the recording holds its fixed argument and not the target.
  const Case cases[] = {
      {OpenSource::kElsewhere, "https://example.test/x", "https://example.test/x", ""},
      {OpenSource::kElsewhere, "HTTP://example.test/y", "HTTP://example.test/y", ""},
      {OpenSource::kElsewhere, "mailto:someone@example.test", "mailto:someone@example.test", ""},
      {OpenSource::kElsewhere, "smb://files.example.test/share", "",
       "refused to open smb://files.example.test/share: the scheme smb:" + links},
      {OpenSource::kElsewhere, "SMB://files.example.test/share", "",
       "refused to open SMB://files.example.test/share: the scheme smb:" + links},
      {OpenSource::kElsewhere, "file://" + note, "", "refused to open file://" + note + ": the scheme file:" + links},
      {OpenSource::kElsewhere, entry, "", "refused to open " + entry + ": the scheme file:" + links},
      {OpenSource::kElsewhere, note, "", "refused to open " + note + ": the scheme file:" + links},
      {OpenSource::kElsewhere, "javascript:alert(1)", "", "refused to open javascript:alert(1): the scheme javascript:" + links},
      {OpenSource::kElsewhere, "svctest:x", "", "refused to open svctest:x: the scheme svctest:" + links},
      {OpenSource::kUser, "smb://files.example.test/share", "smb://files.example.test/share", ""},
      {OpenSource::kUser, "javascript:alert(1)", "javascript:alert(1)", ""},
      {OpenSource::kUser, "svctest:x", "svctest:x", ""},
      {OpenSource::kUser, "https://example.test/z", "https://example.test/z", ""},
      {OpenSource::kUser, entry, "launched-from-launcher.desktop", ""},
      {OpenSource::kUser, "file://" + note, "", "cannot open file://" + note + not_an_app},
      {OpenSource::kUser, note, "", "cannot open " + note + not_an_app},
  };
  for (const auto& c : cases) {
    const std::string error = error_of([&] { bridge.open(c.target, c.source); });
    EXPECT_EQ(error, c.refusal.empty() ? "<no error>" : c.refusal) << c.target;
    // After a refusal opened() would wait its full time, so it is called only where a recording is
    // due; that also clears the file for the check at the end.
    if (!c.recorded.empty()) {
      EXPECT_EQ(opened(), c.recorded) << c.target;
    }
  }
  // Nothing of the refused targets reached a handler.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The pause gives a handler started by mistake time to write; checked at once, the file could be
  // absent merely because the process was still starting.
  EXPECT_FALSE(std::filesystem::exists(*dir / "opened"));
}

TEST_F(SystemOpener, ADesktopEntryIsLaunchedOnlyFromAnApplicationsFolder) {
  ShellBridge bridge;
  // A subfolder and an upper-case extension are both accepted, and a file URL is treated like the
  // path it names.
  struct Launched {
    std::string target;
    std::string recorded;
  } launched[] = {
      {*dir / "data/applications/launcher.desktop", "launched-from-launcher.desktop"},
      {*dir / "data/applications/sub/Nested.DESKTOP", "launched-from-Nested.DESKTOP"},
      {"file://" + (*dir / "data/applications/launcher.desktop"), "launched-from-launcher.desktop"},
  };
  for (const auto& c : launched) {
    bridge.open(c.target, platform::OpenSource::kUser);
    EXPECT_EQ(opened(), c.recorded) << c.target;
  }
  const std::string refusal = ": a desktop entry is launched only from an applications folder";
  // What counts is where a path really leads: the .. entry resolves to data/elsewhere.desktop and
  // link-outside to the root folder, though both begin with the applications path. The last entry
  // names no file this suite creates and gets the same refusal.
  const std::string refused[] = {
      *dir / "outside.desktop",
      "file://" + (*dir / "outside.desktop"),
      *dir / "Outside.DESKTOP",
      *dir / "data/applications/../elsewhere.desktop",
      *dir / "data/applications/link-outside/outside.desktop",
      "/tmp/no-such-entry.desktop",
  };
  for (const auto& target : refused)
    EXPECT_EQ(error_of([&] { bridge.open(target, platform::OpenSource::kUser); }), "cannot open " + target + refusal);
  // Nothing of the refused entries ran.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(*dir / "opened"));
}

// This process keeps its files private; what it opens for the user does not.
TEST_F(SystemOpener, AnOpenedProgramGetsTheUsersFileMaskBack) {
  ::umask(022);
  // The mask set just before, 022, has to be remembered by this call, since the handler and
  // user_file_mask() must both show it later.
  platform::keep_new_files_private();
  // umask returns the previous mask while setting a new one; passing 077 again reads it without
  // changing it.
  EXPECT_EQ(::umask(077), 077u);
  ShellBridge bridge;
  bridge.open("masktest:x", platform::OpenSource::kUser);
  EXPECT_EQ(opened(), "0022\n");
  EXPECT_EQ(platform::user_file_mask(), 022u);
}

TEST_F(SystemOpener, TargetsThatCannotBeOpenedAreRefused) {
  ShellBridge bridge;
  EXPECT_EQ(error_of([&] { bridge.open("relative/path.txt"); }),
            "cannot open relative/path.txt: not an absolute path or a URL");
  // A bridge built without a pattern still has one, and a line break fails it.
  EXPECT_EQ(error_of([&] { bridge.open("line\nbreak"); }),
            "target not allowed by the open pattern: line\nbreak");
  // The user source may open any scheme, so this failure comes from the lack of a handler. Just
  // the fixed part of the message is looked for.
  EXPECT_NE(error_of([&] { bridge.open("nohandler-scheme:x", platform::OpenSource::kUser); })
                .find("cannot open nohandler-scheme:x"),
            std::string::npos);
  // The recorder handles svctest, so it is the pattern and not a lack of handlers that refuses the
  // target.
  ShellBridge https_only("https://.*");
  EXPECT_EQ(error_of([&] { https_only.open("svctest:x"); }),
            "target not allowed by the open pattern: svctest:x");
  EXPECT_EQ(error_of([&] { bridge.handle("open", {{"path", 3}}, platform::ShellScope()); }),
            "missing text argument \"path\"");
}

}  // namespace
