// Where the database files lie, how a missing one is created and how a
// connection is opened.
#include <gmock/gmock.h>
#include <unistd.h>

#include "fixture.h"
#include "src/database/mod.h"

namespace vormix::database {
namespace {

using namespace testing;  // NOLINT
using ::testing::HasSubstr;

// Exercises the steps that come before a migration, one function at a time: turning a name into a
// path, looking for the file, creating it and opening a connection. Every step takes a database
// name and a PathService, which points either into the fixture's temporary directory or at roots
// chosen for the case. The tests then look at the disk themselves to see what was made and what
// was left alone. Opening never creates anything, so creation has to come first; an empty file is
// enough for opening to succeed.
TEST_F(DatabaseTest, OnlyTheExactNameCacheSelectsTheCacheFile) {
  const std::string data = (root_ / "data" / "com.vormix.app").string();
  const std::string cache = (root_ / "cache" / "com.vormix.app").string();
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"primary", data + "/database.sqlite"}, {"PRIMARY", data + "/database.sqlite"},
      {"Cache", data + "/database.sqlite"},   {"", data + "/database.sqlite"},
      {"cache ", data + "/database.sqlite"},  {"anything", data + "/database.sqlite"},
      {"cache", cache + "/cache.sqlite"},
  };
  // The comparison is exact in case and blanks: "Cache" and "cache " both lead to database.sqlite,
  // and so does an unknown name.
  for (const auto& c : cases) EXPECT_EQ(get_database_path(c.name, paths()), c.expected) << c.name;
}

TEST(DatabasePath, KeepsBlanksAndFallsBackToTheRootWhenUnresolved) {
  // These directories need not exist, since only the text of the path is compared.
  platform::PathService spaced("com.vormix.app",
                               {"/home/a b/Application Support", "/home/a b/Caches", "/c"});
  EXPECT_EQ(get_database_path("primary", spaced),
            "/home/a b/Application Support/com.vormix.app/database.sqlite");
  platform::PathService unresolved("", {"", "", ""});
  // The file name keeps its leading slash, so the result is an absolute path and does not depend
  // on the working directory.
  EXPECT_EQ(get_database_path("primary", unresolved), "/database.sqlite");
  EXPECT_EQ(get_database_path("cache", unresolved), "/cache.sqlite");
}

TEST_F(DatabaseTest, ExistenceCheckPrintsThePathWhetherOrNotTheFileExists) {
  std::ostringstream out;
  EXPECT_FALSE(database_file_exists("primary", paths(), out));
  EXPECT_EQ(out.str(), "╠═══ Expected @ " + primary_path().string() + "\n");

  fs::create_directories(primary_path().parent_path());
  std::ofstream(primary_path()).close();  // zero bytes still counts as present
  // The stream collects output across calls, so it is cleared to compare the second call's line
  // alone.
  out.str("");
  EXPECT_TRUE(database_file_exists("primary", paths(), out));
  EXPECT_EQ(out.str(), "╠═══ Expected @ " + primary_path().string() + "\n");
}

TEST_F(DatabaseTest, CreatesMissingParentsAndAnEmptyFile) {
  std::ostringstream out;
  ASSERT_TRUE(create_database_file("cache", paths(), out)) << "";
  EXPECT_EQ(out.str(), "╠═══ Creating missing database\n");
  EXPECT_TRUE(fs::is_regular_file(cache_path()));
  EXPECT_EQ(fs::file_size(cache_path()), 0u);
  // Creating one database must not prepare the other's directory.
  EXPECT_FALSE(fs::exists(primary_path().parent_path()));

  // Parent present: only the file is made.
  fs::create_directories(primary_path().parent_path());
  ASSERT_TRUE(create_database_file("primary", paths(), out));
  EXPECT_EQ(fs::file_size(primary_path()), 0u);
}

TEST_F(DatabaseTest, CreatingNeverCutsAFileThatAppearedMeanwhile) {
  fs::create_directories(primary_path().parent_path());
  std::ofstream(primary_path()) << "someone else's data";
  std::ostringstream out;
  // Presence is checked and the file created in two separate calls, so another process can make
  // the file in between. Creation must then report success and leave the bytes alone; opening with
  // truncation would empty the file.
  ASSERT_TRUE(create_database_file("primary", paths(), out));
  EXPECT_EQ(file_bytes(primary_path()), "someone else's data");
}

TEST_F(DatabaseTest, CreationFailuresNameThePathAndTheSystemError) {
  // A plain file where the data root directory should be.
  std::ofstream(root_ / "data") << "x";
  std::ostringstream out;
  Status s = create_database_file("primary", paths(), out);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.message(), HasSubstr((root_ / "data").string()));
  // This is the system's text for a path that runs through a plain file, so the message must carry
  // the real cause and not only the path.
  EXPECT_THAT(s.message(), HasSubstr("Not a directory"));
  EXPECT_EQ(out.str(), "");  // the line stands after the directories are made

  // A directory that cannot be written. The superuser writes everywhere
  // except in a kernel file system, so it gets one of those instead.
  fs::path unwritable = root_ / "locked";
  if (geteuid() == 0) {
    unwritable = "/sys";
  } else {
    fs::create_directories(unwritable);
    // Write permission is missing, so nothing can be made inside. Execute permission stays because
    // the existence check below has to look into the directory; without it fs::exists would throw.
    fs::permissions(unwritable, fs::perms::owner_read | fs::perms::owner_exec);
  }
  platform::PathService locked("com.vormix.app", {unwritable, unwritable, unwritable});
  s = create_database_file("cache", locked, out);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.message(), HasSubstr(unwritable.string()));
  EXPECT_FALSE(fs::exists(unwritable / "com.vormix.app"));
}

TEST_F(DatabaseTest, ADirectoryThatIsNotUtf8IsRefused) {
  // The bytes 0xff and 0xfe never occur in UTF-8. The path is refused before any directory is
  // made, and opening refuses it as well.
  platform::PathService odd("com.vormix.app", {root_ / "d\xff\xfe", root_ / "c", root_ / "g"});
  std::ostringstream out;
  Status s = create_database_file("primary", odd, out);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.message(), HasSubstr("UTF-8"));
  EXPECT_FALSE(fs::exists(root_ / "d\xff\xfe"));
  EXPECT_FALSE(establish_connection("primary", odd));
}

TEST_F(DatabaseTest, OpeningNeverCreatesAFileAndRefusesWhatIsNotADatabase) {
  // Missing file: refused, and still missing afterwards.
  Result<Connection> conn = establish_connection("primary", paths());
  ASSERT_FALSE(conn);
  EXPECT_THAT(conn.message(), HasSubstr("sqlite://" + primary_path().string()));
  EXPECT_FALSE(fs::exists(primary_path()));

  fs::create_directories(primary_path().parent_path());
  std::ofstream(primary_path()) << "this is not an SQLite database, only some text\n";
  // SQLite itself opens a file without reading its header, so an error at this point means that
  // establish_connection also reads from the file before it reports success.
  conn = establish_connection("primary", paths());
  ASSERT_FALSE(conn);
  EXPECT_THAT(conn.message(), HasSubstr("not a database"));

  fs::remove(primary_path());
  // A directory at the file's path exists but cannot be opened as a database.
  fs::create_directory(primary_path());
  EXPECT_FALSE(establish_connection("primary", paths()));

  fs::remove(primary_path());
  // SQLite takes a zero-byte file as a valid empty database, which is why creation need not write
  // anything into it.
  std::ofstream(primary_path()).close();
  EXPECT_TRUE(establish_connection("primary", paths()));
}

}  // namespace
}  // namespace vormix::database
