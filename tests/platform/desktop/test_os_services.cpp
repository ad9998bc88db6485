// The services that need no window: path operations and base directories,
// application information, the start-at-login entry on disk and the
// relaunch at exit.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/desktop/os_services/app_info_commands.h"
#include "platform/desktop/os_services/autostart.h"
#include "platform/desktop/os_services/path_commands.h"
#include "platform/desktop/os_services/relaunch.h"
#include "tests/platform/desktop/service_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
using wstest::ask;
using wstest::call;

// A file that cannot be opened gives an empty string, not a failure: inserting from a buffer that
// holds nothing adds no characters. The relaunch test polls on this until its marker has content.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// --- paths ---------------------------------------------------------------------

TEST(PathCommands, TextOperations) {
  using P = platform::PathCommands;
  // The four results expected for one input. They are independent of each other: dirname works on
  // the text as given, so "/a//b/../c/./d.tar.gz" keeps its "..", while normalize resolves it to
  // "/a/c/d.tar.gz".
  struct Case {
    std::string path, normalized, dir, base, ext;
  };
  // In "a/../../b" the first ".." cancels "a" and the second has nothing left to cancel, so it
  // stays: "../b". Above the root there is nothing to climb to, so "/../x" is "/x". A trailing
  // slash survives normalize but not basename, and a leading dot alone starts no extension.
  for (const Case& c : std::vector<Case>{
           {"/a/b/c.txt", "/a/b/c.txt", "/a/b", "c.txt", "txt"},
           {"/a//b/../c/./d.tar.gz", "/a/c/d.tar.gz", "/a//b/../c/.", "d.tar.gz", "gz"},
           {"a/../../b", "../b", "a/../..", "b", ""},
           {"/../x", "/x", "/..", "x", ""},
           {"/", "/", "/", "", ""},
           {"", ".", ".", "", ""},
           {"dir/", "dir/", ".", "dir", ""},
           {".hidden", ".hidden", ".", ".hidden", ""},
       }) {
    EXPECT_EQ(P::normalize(c.path), c.normalized) << c.path;
    EXPECT_EQ(P::dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(P::basename(c.path), c.base) << c.path;
    EXPECT_EQ(P::extname(c.path), c.ext) << c.path;
  }
  // The second argument is a suffix to drop from the name, dot included.
  EXPECT_EQ(P::basename("/x/Foo.app", ".app"), "Foo");
  // An empty segment adds no slash of its own.
  EXPECT_EQ(P::join({"/data", "com.example", "", "database.sqlite"}), "/data/com.example/database.sqlite");
  // The joined text is normalized: "a/../b" becomes "b".
  EXPECT_EQ(P::join({"a", "../b"}), "b");
  // An absolute segment discards what came before it: "/z" replaces "/x/y", then "w/.." cancels
  // itself out.
  EXPECT_EQ(P::resolve({"/x", "y", "/z", "w/.."}), "/z");
  // With no absolute segment the working directory goes in front.
  EXPECT_EQ(P::resolve({"rel"}), std::filesystem::current_path().string() + "/rel");
}

TEST(PathCommands, BaseDirectoriesThroughTheService) {
  // Fixed directories instead of the user's own, so the expected paths hold on any machine.
  platform::PathService paths("com.example.app", {"/home/u/.local/share", "/home/u/.cache", "/home/u/.config"});
  platform::PathCommands commands(paths);
  auto handler = [&](auto& c, auto& s, auto& r) { commands.handle(c, s, r); };
  struct Case {
    json args;
    bool ok;
    json value;
  };
  // "AppData" and "AppCache" add the application id to the base directory, plain "Cache" does not.
  // An absolute "path" is refused instead of replacing the base; so are a directory name the
  // service does not offer, a number and a missing argument.
  for (const Case& c : std::vector<Case>{
           {{{"directory", "AppData"}}, true, "/home/u/.local/share/com.example.app"},
           {{{"directory", "AppCache"}}, true, "/home/u/.cache/com.example.app"},
           {{{"directory", "AppData"}, {"path", "database.sqlite"}}, true,
            "/home/u/.local/share/com.example.app/database.sqlite"},
           {{{"directory", "Cache"}}, true, "/home/u/.cache"},
           {{{"directory", "AppData"}, {"path", "/etc/passwd"}}, false, nullptr},
           {{{"directory", "Desktop"}}, false, nullptr},
           {{{"directory", 1}}, false, nullptr},
           {json::object(), false, nullptr},
       }) {
    auto reply = ask(handler, call("path", "resolve_directory", c.args));
    EXPECT_EQ(reply.ok, c.ok) << c.args.dump() << " -> " << reply.value.dump();
    // A refusal carries its own value, so the table's null for those rows is not compared.
    if (c.ok) {
      EXPECT_EQ(reply.value, c.value);
    }
  }
  EXPECT_EQ(ask(handler, call("path", "join", {{"paths", {"/a", "b"}}})).value, "/a/b");
  EXPECT_EQ(ask(handler, call("path", "is_absolute", {{"path", "/a"}})).value, true);
  EXPECT_EQ(ask(handler, call("path", "basename", {{"path", "/a/b.app"}, {"ext", ".app"}})).value, "b");
  // "paths" has to be an array, and each element in it a string; a bare string is not taken as a
  // list of one.
  EXPECT_FALSE(ask(handler, call("path", "join", {{"paths", "a"}})).ok);
  EXPECT_FALSE(ask(handler, call("path", "join", {{"paths", json::array({1})}})).ok);
  EXPECT_FALSE(ask(handler, call("path", "remove", {{"path", "/"}})).ok);
}

TEST(AppInfo, NameVersionAndFrameworkVersion) {
  const platform::PackageInfo package{"Example", "0.3.3"};
  auto handler = [&](auto& c, auto& s, auto& r) { platform::handle_app_info(package, c, s, r); };
  EXPECT_EQ(ask(handler, call("app", "name")).value, "Example");
  EXPECT_EQ(ask(handler, call("app", "version")).value, "0.3.3");
  // This version comes from a constant of the platform, not from the package, so the two can
  // differ.
  EXPECT_EQ(ask(handler, call("app", "framework_version")).value, platform::kFrameworkVersion);
  // A command the handler does not know is answered with a refusal, so the caller is not left
  // waiting.
  EXPECT_FALSE(ask(handler, call("app", "quit")).ok);
}

// --- start at login ------------------------------------------------------------

// What a session's autostart reads back from the Exec line: the string
// escapes undone by the key file, "%%" as "%", then the arguments split.
std::vector<std::string> exec_argv(const std::filesystem::path& file) {
  GKeyFile* keys = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr));
  // GLib undoes the key file's escapes here and returns a copy that the caller frees, which is why
  // it outlives the key file. It is null when the key is missing.
  gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
  g_key_file_free(keys);
  std::string line = exec ? exec : "";
  g_free(exec);
  std::string unpercented;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unpercented += line[i];
    // Skips the second of two percent signs, so "100%%" becomes "100%"; a single one is kept as it
    // is.
    if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') ++i;
  }
  gchar** argv = nullptr;
  std::vector<std::string> out;
  // On a parse error argv stays null, which g_strfreev accepts, and the empty result then fails
  // the caller's comparison.
  if (g_shell_parse_argv(unpercented.c_str(), nullptr, &argv, nullptr))
    for (gchar** a = argv; *a; ++a) out.push_back(*a);
  g_strfreev(argv);
  return out;
}

TEST(Autostart, EntryIsWrittenReadBackAndRemoved) {
  const test_support::TempDir temp("winservices-autostart");
  const std::filesystem::path& config = temp.path();
  // The second program holds the characters that have a meaning inside a quoted Exec argument
  // (quote, dollar, backtick, backslash), plus spaces and a percent sign.
  for (const std::string& program :
       {std::string("/opt/vormix/bin/vormix"), std::string("/home/u/My Apps/vor\"mix $HOME `id` \\ 100%/run")}) {
    const auto entry = platform::autostart_entry(config, "com.example.app", "Example", program, {"--autolaunch"});
    auto handler = [&](auto& c, auto& s, auto& r) { platform::handle_autostart(entry, c, s, r); };
    EXPECT_EQ(entry.file, config / "autostart" / "com.example.app.desktop");
    // Holds in the second round too, because the first one ends with the entry disabled.
    EXPECT_EQ(ask(handler, call("autostart", "is_enabled")).value, false);

    ASSERT_TRUE(ask(handler, call("autostart", "enable")).ok);
    EXPECT_EQ(ask(handler, call("autostart", "is_enabled")).value, true);
    // Compares what a reader gets back, not the exact quoting, so the writer may quote differently
    // as long as the arguments survive.
    EXPECT_EQ(exec_argv(entry.file), (std::vector<std::string>{program, "--autolaunch"})) << read_file(entry.file);
    const std::string text = read_file(entry.file);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nName=Example\n"), std::string::npos);
    // No temporary file may stay beside the entry: the folder is one the session reads.
    EXPECT_FALSE(std::filesystem::exists(entry.file.string() + ".tmp"));

    ASSERT_TRUE(ask(handler, call("autostart", "disable")).ok);
    EXPECT_FALSE(std::filesystem::exists(entry.file));
    EXPECT_EQ(ask(handler, call("autostart", "is_enabled")).value, false);
    EXPECT_TRUE(ask(handler, call("autostart", "disable")).ok) << "disabling twice is no error";
  }
}

TEST(Autostart, AnEntryTheSessionHidesIsNotEnabledAndBadProgramsAreRefused) {
  const test_support::TempDir temp("winservices-autostart-hidden");
  const std::filesystem::path& config = temp.path();
  const auto entry = platform::autostart_entry(config, "com.example.app", "Example", "/bin/true", {});
  platform::enable_autostart(entry);
  for (const char* off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
    // Replaces the file that enable wrote. The unnamed stream closes at the end of the statement,
    // so the text is on disk before the next line reads it.
    std::ofstream(entry.file) << "[Desktop Entry]\nType=Application\nExec=/bin/true\n" << off;
    EXPECT_FALSE(platform::autostart_enabled(entry)) << off;
  }
  // A line break would end the Exec line early. Building the entry still succeeds; enabling it
  // throws, and no file appears under its name.
  const auto broken = platform::autostart_entry(config, "com.example.bad", "Bad", "/tmp/new\nline", {});
  EXPECT_THROW(platform::enable_autostart(broken), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(broken.file));
  EXPECT_EQ(platform::desktop_exec_argument("--plain"), "--plain");
  EXPECT_EQ(platform::desktop_exec_argument("a b"), "\"a b\"");
  EXPECT_EQ(platform::desktop_exec_argument("50%"), "50%%");
  // Two layers of escaping: quoting for Exec turns one backslash into two, and the key file's
  // string escape doubles each again, which makes four in the file.
  EXPECT_EQ(platform::desktop_exec_argument("a\\b"), "\"a\\\\\\\\b\"");
}

// The working directory a session starts the entry in: GLib reads the Path
// key back as written, odd characters included; without one there is no key.
TEST(Autostart, TheEntryNamesTheWorkingDirectoryItNeeds) {
  const test_support::TempDir temp("winservices-autostart-path");
  const std::filesystem::path& config = temp.path();
  // A key file drops spaces in front of a value, so the leading one survives only if it is written
  // escaped. Unlike in Exec, the percent sign is not doubled, since the value has to read back
  // unchanged.
  for (const std::string& folder : {std::string("/opt/vormix/bin/resources"), std::string(" /odd \\ 100% $HOME")}) {
    const auto entry = platform::autostart_entry(config, "com.example.app", "Example", "/bin/true", {}, folder);
    platform::enable_autostart(entry);
    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(keys, entry.file.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* path = g_key_file_get_string(keys, "Desktop Entry", "Path", nullptr);
    g_key_file_free(keys);
    // A missing key gives null, from which no std::string may be built, so it is shown as
    // "(none)".
    EXPECT_EQ(path ? std::string(path) : "(none)", folder) << read_file(entry.file);
    g_free(path);
  }
  const auto plain = platform::autostart_entry(config, "com.example.plain", "Plain", "/bin/true", {});
  platform::enable_autostart(plain);
  EXPECT_EQ(read_file(plain.file).find("Path="), std::string::npos);
  const auto broken = platform::autostart_entry(config, "com.example.bad", "Bad", "/bin/true", {}, "/tmp/new\nline");
  EXPECT_THROW(platform::enable_autostart(broken), std::runtime_error);
}

// --- relaunch --------------------------------------------------------------------

TEST(Relaunch, TheProgramStartsAgainWhenTheProcessEnds) {
  const test_support::TempDir temp("winservices-relaunch");
  const std::filesystem::path& dir = temp.path();
  const auto marker = dir / "started";
  // The process that ends has to be a separate one, or the test program itself would exit.
  const pid_t child = fork();
  if (child == 0) {
    // The argument list begins with the program's own name, "sh". The shell replaces $$ with its
    // process id, so the marker tells which process wrote it.
    platform::relaunch_at_exit("/bin/sh", {"sh", "-c", "echo $$ > '" + marker.string() + "'"});
    // std::exit runs the exit handlers, which _exit would skip.
    std::exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Waits up to 400 times 10 ms, about four seconds. It looks for content, not for the file,
  // because the shell creates the file before echo writes to it.
  for (int i = 0; i < 400 && read_file(marker).empty(); ++i) g_usleep(10000);
  const std::string pid = read_file(marker);
  ASSERT_FALSE(pid.empty()) << "the relaunched program did not run";
  // Replacing the old process in place would have kept its id.
  EXPECT_NE(std::stoi(pid), child) << "a new process, not the old one";
  EXPECT_FALSE(platform::current_executable().empty());
}

TEST(Relaunch, AnExecutableReplacedByAnUpdateIsStartedFromItsPath) {
  // Linux adds " (deleted)" to the link of a running program whose file was removed or replaced;
  // the new file is at the path without it.
  EXPECT_EQ(platform::executable_path_from_link("/opt/app/bin/app (deleted)"), "/opt/app/bin/app");
  EXPECT_EQ(platform::executable_path_from_link("/opt/app/bin/app"), "/opt/app/bin/app");
  // Taking the suffix off would leave an empty path, so the text stays whole.
  EXPECT_EQ(platform::executable_path_from_link(" (deleted)"), " (deleted)");
}

}  // namespace
