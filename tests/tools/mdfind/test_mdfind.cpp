// The mdfind stand-in, run as the pages run it, against fixture folders and
// desktop entries.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bundle_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, since ofstream does not create them. A file already there
// is replaced, which the index tests use to damage the index.
void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string plist(const std::string& dict_body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dict_body + "</dict></plist>\n";
}

// Makes one shell word of the text. Nothing is special inside single quotes except the quote
// itself, so that is closed, escaped and opened again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A status of -1 means that the shell could not be started.
struct Output {
  int status = -1;
  std::vector<std::string> lines;
  std::string errors;
};

// Builds a folder of application bundles and two data folders of desktop entries, then runs the
// real program on them in a process of its own. GoogleTest makes a new fixture object for each
// test, so the tests share no files.
class Mdfind : public testing::Test {
 protected:
  test_support::TempDir dir{"vormix-mdfind"};
  fs::path root;
  fs::path apps;

  // One index test calls this again after emptying the folder, so it must build everything from
  // nothing and rely on no earlier state.
  void SetUp() override {
    root = dir.path();
    apps = root / "Applications";
    // Makes a bundle folder with Contents/MacOS inside. An empty info text means that no
    // Info.plist is written at all.
    auto bundle = [&](const std::string& rel, const std::string& info) {
      fs::create_directories(apps / rel / "Contents" / "MacOS");
      if (!info.empty()) write_file(apps / rel / "Contents" / "Info.plist", info);
    };
    // Both names are present, and the display name is the one expected in the output.
    bundle("Foo Bar.app", plist("<key>CFBundleName</key><string>Foo</string>"
                                "<key>CFBundleDisplayName</key><string>Foo Bar Deluxe</string>"));
    // This property list is in the binary form and has a letter outside ASCII, so both encodings
    // of a name are covered.
    bundle("Utilities/Terminal.app", fixtures::to_binary(plist("<key>CFBundleName</key><string>Términal</string>")));
    // Without a name key the bundle is listed under its folder name less ".app". The unreadable
    // property list on the next line falls back in the same way.
    bundle("Plain.app", plist("<key>CFBundleIconFile</key><string>X</string>"));
    bundle("Broken Plist.app", "not a plist");
    // A bundle without an Info.plist must not be listed.
    bundle("NoInfo.app", "");
    // Bundles below a folder whose name starts with a dot are left out, and so is the one nested
    // inside Outer.app.
    bundle(".Hidden/Secret.app", plist(""));
    bundle("Outer.app", plist(""));
    bundle("Outer.app/Contents/Helpers/Inner.app", plist(""));
    // The name contains text that looks like options, for the tests of what follows "--".
    bundle("Dash -h --version.app", plist(""));
    // A second way to reach Terminal.app. It must still be listed once, under Utilities.
    fs::create_directory_symlink(apps / "Utilities", apps / "Loop");

    const fs::path data_home = root / "data-home" / "applications";
    write_file(data_home / "editor.desktop",
               "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\nExec=true\n");
    // This entry and the next two each have one reason to be left out: NoDisplay, Hidden, and a
    // type other than Application.
    write_file(data_home / "quiet.desktop", "[Desktop Entry]\nType=Application\nName=Quiet Tool\nExec=true\nNoDisplay=true\n");
    write_file(data_home / "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone Tool\nExec=true\nHidden=true\n");
    write_file(data_home / "site.desktop", "[Desktop Entry]\nType=Link\nName=Web Tool\nURL=http://127.0.0.1/\n");
    write_file(data_home / "kde" / "viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\n");
    // The run of spaces and the tab are expected to come out as single spaces, "Wide Gap Tool".
    write_file(data_home / "spaced.desktop", "[Desktop Entry]\nType=Application\nName=Wide   Gap\tTool\nExec=true\n");
    // The same id in a later data dir is hidden by the one above.
    write_file(root / "data-dir" / "applications" / "editor.desktop",
               "[Desktop Entry]\nType=Application\nName=Other Editor\nExec=true\n");
    write_file(root / "data-dir" / "applications" / "calc.desktop",
               "[Desktop Entry]\nType=Application\nName=Calculator\nExec=true\n");
  }


  // Runs the program through the shell and collects its exit status, output lines and error text.
  // Both folder variables and HOME point into the fixture, so desktop entries installed on the
  // machine do not get in.
  Output run(const std::vector<std::string>& args, const std::string& lang = "C") {
    const fs::path err = root / "stderr.txt";
    // env -i drops the caller's environment, so just the variables named here reach the program.
    // LANGUAGE is set along with LANG because it may otherwise take precedence for translations.
    std::string cmd = "env -i PATH=/usr/bin:/bin HOME=" + quoted((root / "home").string()) +
                      " XDG_DATA_HOME=" + quoted((root / "data-home").string()) +
                      " XDG_DATA_DIRS=" + quoted((root / "data-dir").string()) + " LANG=" + lang + " LANGUAGE=" +
                      lang + " " + quoted(MDFIND_PATH);
    for (const auto& a : args) cmd += " " + quoted(a);
    // popen passes on standard output alone, so the error text goes through a file and is read
    // back after the process has ended.
    cmd += " 2>" + quoted(err.string());
    Output r;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    std::string out;
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // pclose waits for the shell and returns a wait status, from which the exit code has to be
    // extracted. The code is the program's own, as it is the last command.
    r.status = WEXITSTATUS(::pclose(pipe));
    std::istringstream lines(out);
    // getline removes the line ends, and a last line without one still counts.
    for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
    std::ifstream e(err);
    r.errors.assign(std::istreambuf_iterator<char>(e), {});
    return r;
  }

  // Sends the text first and the options after it, unlike the palette's form with "--", which has
  // its own test.
  std::vector<std::string> finder_search(const std::string& text) {
    return run({text, "kind:application", "-attr", "kMDItemDisplayName", "-attr", "kMDItemContentType", "-onlyin",
                apps.string()})
        .lines;
  }

  // Must match the output byte for byte: the path, then each attribute after three spaces, in the
  // order the attributes were asked for.
  std::string bundle_line(const std::string& rel, const std::string& name) {
    return (apps / rel).string() + "   kMDItemDisplayName = " + name +
           "   kMDItemContentType = com.apple.application-bundle";
  }
  std::string entry_line(const std::string& file, const std::string& name) {
    return file + "   kMDItemDisplayName = " + name + "   kMDItemContentType = application/x-desktop";
  }
};

TEST_F(Mdfind, ListsEveryApplicationOfTheFolderAndTheDesktopEntries) {
  const Output r = run({"kind:application", "-attr", "kMDItemDisplayName", "-attr", "kMDItemContentType", "-onlyin",
                     apps.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  // The order is part of the expectation. Lines are sorted by full path in byte order, so
  // "Applications" comes before "data-dir", and that before "data-home".
  const std::vector<std::string> expected = {
      bundle_line("Broken Plist.app", "Broken Plist"),
      bundle_line("Dash -h --version.app", "Dash -h --version"),
      bundle_line("Foo Bar.app", "Foo Bar Deluxe"),
      bundle_line("Outer.app", "Outer"),
      bundle_line("Plain.app", "Plain"),
      bundle_line("Utilities/Terminal.app", "Términal"),
      entry_line((root / "data-dir/applications/calc.desktop").string(), "Calculator"),
      entry_line((root / "data-home/applications/editor.desktop").string(), "Text Editor"),
      entry_line((root / "data-home/applications/kde/viewer.desktop").string(), "Viewer"),
      entry_line((root / "data-home/applications/spaced.desktop").string(), "Wide Gap Tool"),
  };
  EXPECT_EQ(r.lines, expected);
}

TEST_F(Mdfind, MatchesTheDisplayNameWithoutRegardToCase) {
  // The text may match anywhere in the name: "DELUXE" below finds "Foo Bar Deluxe" by its last
  // word.
  EXPECT_EQ(finder_search("foo bar"), std::vector<std::string>{bundle_line("Foo Bar.app", "Foo Bar Deluxe")});
  EXPECT_EQ(finder_search("DELUXE"), std::vector<std::string>{bundle_line("Foo Bar.app", "Foo Bar Deluxe")});
  // Case is ignored outside ASCII as well: É has to match é.
  EXPECT_EQ(finder_search("TÉRM"), std::vector<std::string>{bundle_line("Utilities/Terminal.app", "Términal")});
  EXPECT_EQ(finder_search("editor"),
            std::vector<std::string>{entry_line((root / "data-home/applications/editor.desktop").string(),
                                                "Text Editor")});
  // Each of these names exists in the fixture, so an empty answer shows that the entry was
  // filtered out, not that it is absent.
  EXPECT_TRUE(finder_search("Quiet").empty());
  EXPECT_TRUE(finder_search("Gone").empty());
  EXPECT_TRUE(finder_search("Web Tool").empty());
  EXPECT_TRUE(finder_search("Secret").empty());
  EXPECT_TRUE(finder_search("Inner").empty());
  EXPECT_TRUE(finder_search("NoInfo").empty());
}

TEST_F(Mdfind, NamesFollowTheUsersLanguage) {
  // The locale de_DE.UTF-8 has to select the plain Name[de] key, so the line shows "Texteditor"
  // instead of "Text Editor".
  const Output r = run({"text", "kind:application", "-attr", "kMDItemDisplayName"}, "de_DE.UTF-8");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], (root / "data-home/applications/editor.desktop").string() + "   kMDItemDisplayName = Texteditor");
}

TEST_F(Mdfind, PrintsOnlyThePathWithoutAttributes) {
  // The search also works without a kind, and the lower-case text finds Plain.app.
  const Output r = run({"plain", "-onlyin", apps.string()});
  EXPECT_EQ(r.lines, std::vector<std::string>{(apps / "Plain.app").string()});
}

TEST_F(Mdfind, AMissingFolderGivesTheDesktopEntriesAlone) {
  // A folder that does not exist is no error: the status stays 0 and nothing is written to
  // standard error.
  const Output r = run({"calc", "kind:application", "-onlyin", (root / "nowhere").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.lines, std::vector<std::string>{(root / "data-dir/applications/calc.desktop").string()});
}

TEST_F(Mdfind, OtherKindsFindNothing) { EXPECT_TRUE(run({"kind:pdf", "-onlyin", apps.string()}).lines.empty()); }

// What the palette sends: its options, "--", then the typed text, which is
// searched for even when it looks like an option.
TEST_F(Mdfind, TextAfterTheEndOfOptionsIsSearchedForWhateverItLooksLike) {
  // "--" as text finds the name with "--version" in it. "-onlyin /" and "kind:pdf" find nothing,
  // because as plain text they occur in no name.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"-h", {bundle_line("Dash -h --version.app", "Dash -h --version")}},
      {"--version", {bundle_line("Dash -h --version.app", "Dash -h --version")}},
      {"-onlyin /", {}},
      {"--", {bundle_line("Dash -h --version.app", "Dash -h --version")}},
      {"kind:pdf", {}},
  };
  for (const auto& [text, expected] : cases) {
    // The text goes in as a single argument, so "-onlyin /" reaches the program with its space
    // inside.
    const Output r = run({"kind:application", "-attr", "kMDItemDisplayName", "-attr", "kMDItemContentType", "-onlyin",
                          apps.string(), "--", text});
    EXPECT_EQ(r.status, 0) << text;
    EXPECT_EQ(r.errors, "") << text;
    EXPECT_EQ(r.lines, expected) << text;
  }
  // Several words after "--" are each searched for, the options' look included.
  EXPECT_EQ(run({"-onlyin", apps.string(), "--", "dash", "-onlyin", "/"}).lines, std::vector<std::string>{});
  // All words must occur, but in no fixed order: the name has "Dash" before "-h", and the search
  // gives them the other way round.
  EXPECT_EQ(run({"-onlyin", apps.string(), "--", "-h", "dash"}).lines,
            std::vector<std::string>{(apps / "Dash -h --version.app").string()});
}

TEST_F(Mdfind, BadArgumentsAreReportedOnStandardError) {
  // Two options that lack their value and one that is unknown. All three must end with the same
  // status and print nothing on standard output.
  for (const auto& args : std::vector<std::vector<std::string>>{{"-attr"}, {"text", "-onlyin"}, {"-bogus"}}) {
    const Output r = run(args);
    EXPECT_EQ(r.status, 64);
    EXPECT_TRUE(r.lines.empty());
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(r.errors.rfind("mdfind: ", 0), 0u) << r.errors;
  }
}

// The finder reads one index in the cache folder while the folders it was
// made from keep their modification times; any change to them makes it
// scan again.
class MdfindIndex : public Mdfind {
 protected:
  // The path follows from the HOME that run() sets. env -i leaves XDG_CACHE_HOME unset, so the
  // cache is the .cache folder below it.
  fs::path index_file() const { return root / "home" / ".cache" / "mdfind" / "desktop-entries"; }

  // Every application, desktop entries only (the bundle folder is missing).
  std::vector<std::string> everything() {
    return run({"kind:application", "-attr", "kMDItemDisplayName", "-onlyin", (root / "nowhere").string()}).lines;
  }

  // What a scan without the index finds now.
  std::vector<std::string> fresh_scan() {
    // Removing a file that is not there is no error, so this works whether or not an index was
    // written before.
    fs::remove(index_file());
    return everything();
  }

  // The index is only written once the folders have not changed for a
  // while, which the tests do not wait for: they date the folders back.
  void age_folders() {
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The bin folder is included because one test installs a program there. It is missing in the
    // others, and setting the time of a missing folder would throw, hence the check below.
    for (const fs::path& top : {root / "data-home", root / "data-dir", root / "bin"}) {
      if (!fs::exists(top)) continue;
      // The iterator below visits only what lies inside the folder, so the top folder is dated
      // here. Setting a folder's time does not change its parent's, so the order is free.
      fs::last_write_time(top, past);
      for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.is_directory()) fs::last_write_time(entry.path(), past);
    }
  }

  // A file that cannot be opened reads as an empty string, so a missing index shows up as a failed
  // comparison.
  std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(MdfindIndex, IsWrittenAndThenReadWhileTheFoldersKeepTheirTimes) {
  age_folders();
  const std::vector<std::string> before = everything();
  ASSERT_TRUE(fs::is_regular_file(index_file()));
  // The cache folder must be open to its owner alone, with no rights for group or others.
  EXPECT_EQ(fs::status(index_file().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Rewritten in place, the entry leaves its folder's time alone: the
  // answer comes from the index, not from the file.
  const fs::path folder = root / "data-home" / "applications";
  const auto folder_time = fs::last_write_time(folder);
  {
    // Opening for both reading and writing keeps the old contents. Output mode alone would
    // truncate the file.
    std::fstream entry(folder / "editor.desktop", std::ios::in | std::ios::out | std::ios::binary);
    // The offset is the length of everything before the name's value. Four letters replace four,
    // so the rest of the file stays in place.
    entry.seekp(std::string("[Desktop Entry]\nType=Application\nName=").size());
    entry << "Next";  // "Text Editor" becomes "Next Editor"
  }
  // Puts back the time taken before the edit, so the folder cannot look changed to the index.
  fs::last_write_time(folder, folder_time);
  EXPECT_EQ(everything(), before);
  // Shows that the edit was real: once the index is gone, the new name is found.
  EXPECT_NE(fresh_scan(), before);
}

// The index keeps each name folded as the search compares it: a search
// read from the index finds what a scan finds, full case folding included.
TEST_F(MdfindIndex, FindsNamesOutsideASCIIAsTheScanDoes) {
  const fs::path home_apps = root / "data-home" / "applications";
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"map.desktop", "Straße Karte"}, {"greek.desktop", "Ωmega Σigma"},
           {"files.desktop", "\xEF\xAC\x81le Manager"}, {"city.desktop", "İstanbul Guide"}})
    write_file(home_apps / file, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n");
  age_folders();
  const auto names = [&](const std::string& text) {
    std::vector<std::string> found;
    // One attribute is asked for, so the name is whatever follows the first " = " of the line.
    for (const std::string& line : run({"-attr", "kMDItemDisplayName", "-onlyin", (root / "nowhere").string(), "--", text}).lines)
      found.push_back(line.substr(line.find(" = ") + 3));
    return found;
  };
  // Full folding can change the length of a text: ß becomes "ss", so "STRASSE" and "ss" both find
  // "Straße Karte". The last text is not valid UTF-8 and must find nothing.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"STRASSE", {"Straße Karte"}},   {"straße", {"Straße Karte"}},
      {"ss", {"Straße Karte"}},        {"ΣIGMA", {"Ωmega Σigma"}},
      {"ωMEGA", {"Ωmega Σigma"}},      {"FILE", {"\xEF\xAC\x81le Manager"}},
      {"i̇stanbul", {"İstanbul Guide"}}, {"\xFF", {}},
  };
  for (const auto& [text, expected] : cases) {
    // Without an index the first search has to scan, and it leaves an index behind for the second
    // one to read.
    fs::remove(index_file());
    EXPECT_EQ(names(text), expected) << "scanned, " << text;
    ASSERT_TRUE(fs::is_regular_file(index_file()));
    EXPECT_EQ(names(text), expected) << "from the index, " << text;
  }
}

TEST_F(MdfindIndex, AnyChangeOfAFolderGivesWhatAFreshScanFinds) {
  // Each change starts from a fixture of its own, made anew below.
  fs::path home_apps, dir_apps, tool;
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"entry added", [&] { write_file(home_apps / "added.desktop", "[Desktop Entry]\nType=Application\nName=Added\nExec=true\n"); }},
      {"entry removed", [&] { fs::remove(dir_apps / "calc.desktop"); }},
      {"entry replaced", [&] {
         // The new file is written under another name and moved over the old one. That changes the
         // folder's time, unlike rewriting the entry in place.
         write_file(home_apps / "editor.new", "[Desktop Entry]\nType=Application\nName=Renamed Editor\nExec=true\n");
         fs::rename(home_apps / "editor.new", home_apps / "editor.desktop");
       }},
      {"entry hidden", [&] {
         // This entry has the same id as the one in data-dir and comes first in the search order,
         // so hiding it here removes Calculator altogether.
         write_file(home_apps / "calc.desktop", "[Desktop Entry]\nType=Application\nName=Calculator\nHidden=true\n");
       }},
      {"entry added in a subfolder", [&] { write_file(home_apps / "kde" / "paint.desktop", "[Desktop Entry]\nType=Application\nName=Paint\nExec=true\n"); }},
      {"subfolder added", [&] { write_file(home_apps / "gnome" / "clock.desktop", "[Desktop Entry]\nType=Application\nName=Clock\nExec=true\n"); }},
      {"applications folder made", [&] {
         // The index is made while data-dir does not exist. Creating the folder afterwards must
         // still be noticed, although there was no folder time to compare with.
         fs::remove_all(root / "data-dir");
         age_folders();
         everything();
         write_file(dir_apps / "abacus.desktop", "[Desktop Entry]\nType=Application\nName=Abacus\nExec=true\n");
       }},
      {"program installed", [&] {
         // The entry names a program that is not there yet. The index is made in that state, so
         // afterwards only the bin folder changes, not a folder of entries.
         write_file(home_apps / "late.desktop", "[Desktop Entry]\nType=Application\nName=Late Tool\nExec=" + tool.string() + "\n");
         fs::create_directories(tool.parent_path());
         age_folders();
         everything();
         write_file(tool, "#!/bin/sh\n");
         fs::permissions(tool, fs::perms::owner_all);
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // The cached index lies under the same folder, so it goes as well and no case starts from the
    // index of another.
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    SetUp();
    home_apps = root / "data-home" / "applications";
    dir_apps = root / "data-dir" / "applications";
    tool = root / "bin" / "late-tool";
    age_folders();
    const std::vector<std::string> before = everything();
    ASSERT_TRUE(fs::is_regular_file(index_file()));
    change();
    const std::vector<std::string> after = everything();
    // Guards against a change without effect, which would let the comparison with a fresh scan
    // pass for no reason.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh_scan());
    // Once the folders have settled, the index made anew holds the change.
    age_folders();
    EXPECT_EQ(everything(), after);
    // The search is repeated so that an index written by the one before is read back too.
    EXPECT_EQ(everything(), after);
  }
}

TEST_F(MdfindIndex, ABadIndexIsIgnoredAndWrittenAnew) {
  age_folders();
  const std::vector<std::string> expected = everything();
  const std::string good = read(index_file());
  ASSERT_NE(good.find("Text Editor"), std::string::npos);
  std::string changed_name = good;
  // The replacement has the same length, 11 characters, so the index keeps its size and only its
  // contents can give the change away.
  changed_name.replace(changed_name.find("Text Editor"), 11, "Text Edjtor");
  const std::vector<std::pair<std::string, std::function<void()>>> damages = {
      {"garbage", [&] { write_file(index_file(), "not an index\n\x01\x02"); }},
      {"empty", [&] { write_file(index_file(), ""); }},
      {"cut short", [&] { write_file(index_file(), good.substr(0, good.size() / 2)); }},
      {"last line cut", [&] { write_file(index_file(), good.substr(0, good.size() - 3)); }},
      {"a byte changed", [&] { write_file(index_file(), changed_name); }},
      {"oversized", [&] {
         // Starts from a valid index and extends it to one byte over 64 MiB, which is 67,108,865
         // bytes, so it is the size that is put to the test.
         write_file(index_file(), good);
         fs::resize_file(index_file(), (64u << 20) + 1);
       }},
      {"a folder in its place", [&] {
         // The file inside keeps the folder from being empty, so it cannot simply be removed or
         // replaced by a rename.
         fs::remove(index_file());
         fs::create_directories(index_file() / "inside");
       }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    damage();
    EXPECT_EQ(everything(), expected);
    // While the folder is in the way the answer must still be right. It is then cleared and one
    // more search run, so that an index can be written for the comparison below.
    if (fs::is_directory(index_file())) {
      fs::remove_all(index_file());
      EXPECT_EQ(everything(), expected);
    }
    // The data folders were not touched, so the new index must equal the first one byte for byte.
    EXPECT_EQ(read(index_file()), good);
  }
}

TEST_F(MdfindIndex, SearchesRunningAtOnceLeaveOneWholeIndex) {
  age_folders();
  const std::vector<std::string> expected = everything();
  const std::string good = read(index_file());
  // Built by hand instead of through run(), which waits for each search to end and sends the
  // errors to one fixed file.
  const std::string cmd = "env -i PATH=/usr/bin:/bin HOME=" + quoted((root / "home").string()) +
                          " XDG_DATA_HOME=" + quoted((root / "data-home").string()) +
                          " XDG_DATA_DIRS=" + quoted((root / "data-dir").string()) + " LANG=C LANGUAGE=C " +
                          quoted(MDFIND_PATH) + " kind:application -attr kMDItemDisplayName -onlyin " +
                          quoted((root / "nowhere").string());
  for (int round = 0; round < 5; ++round) {
    fs::remove(index_file());  // every search of the round writes one
    std::vector<FILE*> pipes;
    // popen returns without waiting, so the twelve searches of a round overlap. Their output is
    // collected only after all have been started.
    for (int i = 0; i < 12; ++i) pipes.push_back(::popen(cmd.c_str(), "r"));
    for (FILE* pipe : pipes) {
      ASSERT_NE(pipe, nullptr);
      std::string out;
      char buffer[4096];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0);
      std::vector<std::string> lines;
      std::istringstream in(out);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      EXPECT_EQ(lines, expected);
    }
    EXPECT_EQ(read(index_file()), good);
    std::vector<std::string> left;
    // The cache folder must hold the index and nothing else, so no search may leave a temporary
    // file behind.
    for (const auto& entry : fs::directory_iterator(index_file().parent_path())) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{index_file().string()});
  }
}

}  // namespace
