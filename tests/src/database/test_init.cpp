// The start-up run: both files created and migrated, the banner lines, and
// the failures that stop start-up without harming what is committed.
#include <gmock/gmock.h>

#include "fixture.h"
#include "src/database/migrator.h"
#include "src/database/mod.h"

namespace vormix::database {
namespace {

using namespace testing;  // NOLINT
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The checksums that users' files hold: changing an up text breaks them.
const std::vector<std::pair<std::string, std::string>> kPrimaryLedger = {
    {"20231112174348", "668df0c8a8a72dcc238bdfa4b5288c6ea311a6e0e0bdddb1f0669231d865380c2ed0d3b6922891dcd349520521967d80"},
    {"20231128074942", "b260504d4d88b8d893d2065492f89d929da221124d405efb68eaef70ce80a6f55bed931529fe5074691da3ffd144ffd5"},
    {"20231201082926", "7d6fa2a111af4179916858fd55bb190e99279ac7f0b2fd7e1cc02d6771b355804ebe3d35c336eafbd4c358483fe6b526"},
    {"20231201083650", "a7ee3cb518c47a8712574dfb36f9a343811d01f5e3374786bf48d0a7244b343b225b288e80c30257751524d6e5967a1c"},
    {"20231201084849", "632ed372734a24e456d4b764dd1dbc02c1af7bc3625794c955f866ddb3920b12dc98c3051f6ad2adeed029d063963900"},
    {"20240702102118", "7860da99ed785b70167016d4104b4979f105a41f357c4b23363dd598885d5164f7278482f9efa295536c5384535840a2"},
    {"20240713072804", "d180cb0ca92487bb9be757a72c011c2661a0771ff56b963ef194b2e235b701d351158210fc9d8b169fec9d98d4d4a146"},
    {"20240827073533", "e9394fffc1bd5e2de03ed376c507a0453ebeac14c2340bca126a31ee8e93bdf2d31b073bae1b9c75292535af53b3b77a"},
    {"20240828063448", "60ebca1a25ca1d8b342ef159db662bb01e92a3bdb904f85c71fe22f93394a4a2210d2f5692fd9b439ebc453ba83c36dd"},
    {"20240830045941", "8f970a76c27ec44d9756bb4c8c9e6c92c8f52282058dd8937db32a6910ce1dd53949575c75e7a335fd86a2902bd1d9b4"},
    {"20240831171908", "64e32a0fdc74aad6d70fe53f6aab1b5b8bf1af76722f181d698c8833f09885646cd822dd8ec398259883e02b303e5918"},
    {"20240923080545", "7363311af6e27c236902f9b7fbd5d3468b7d18a33d18700ff4a3f2cb6b200c9e1df2994ca42cbc3c88cfad420267abda"},
    {"20240923121053", "33d7e1aa19f31599cddf78c22129623c5a367c2ad34f58ab0344293e1f663fb4dddbf23d3cc791f556b9fe27a6f884b0"},
};
// The cache list has a single migration, so one pair of version and checksum is enough. The same
// rule holds: the released up text must not change.
const std::pair<std::string, std::string> kCacheLedger = {
    "20240917102102", "c251ab1a247344a18e4b34d97405bdfa2acdcb26dccdd8d4fd2cd7d410a7603b156a41fec78de6f163400c9ca0aa026f"};

// A fixed row order lets two snapshots be compared with a plain ==.
const std::string kLedgerAll = std::string("SELECT * FROM ") + kLedgerTable + " ORDER BY version";

// Builds on DatabaseTest and not on the migrated fixture, because the first run is itself under
// test and has to start without any files.
class InitTest : public DatabaseTest {
 protected:
  // Gives the complete output of a successful run. A flag adds the creation line for its database,
  // so two new files give ten lines and two existing ones eight. The primary block comes first, as
  // init finishes that database before it turns to the cache.
  std::vector<std::string> expected_lines(bool create_primary, bool create_cache) const {
    std::vector<std::string> lines = {"╠═ DATABASE", "╠══ PRIMARY",
                                      "╠═══ Expected @ " + primary_path().string()};
    if (create_primary) lines.push_back("╠═══ Creating missing database");
    lines.insert(lines.end(), {"╠═══ Running migrations...", "╠══ CACHE",
                               "╠═══ Expected @ " + cache_path().string()});
    if (create_cache) lines.push_back("╠═══ Creating missing database");
    lines.insert(lines.end(), {"╠═══ Running migrations...", "╠═ COMPLETE"});
    return lines;
  }

  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
  // the failure recorded.
  void migrate_both() {
    std::ostringstream out;
    Status s = init(paths(), out);
    ASSERT_TRUE(s) << s.message();
  }
};

TEST_F(InitTest, FirstRunCreatesBothFilesAndAppliesEveryVersionInOrder) {
  std::ostringstream out;
  Status s = init(paths(), out);
  ASSERT_TRUE(s) << s.message();
  // Compares the whole list, so an extra line or a changed order fails too.
  EXPECT_THAT(lines_of(out.str()), ElementsAreArray(expected_lines(true, true)));

  // Rows in insertion order: ascending versions, checksums as released.
  Rows primary = query(primary_path(), std::string("SELECT version, hex(checksum), success, "
                                                   "execution_time >= 0, length(installed_on) FROM ") +
                                           kLedgerTable + " ORDER BY rowid");
  // Has to be an ASSERT: the loop uses the same index for both lists.
  ASSERT_EQ(primary.size(), kPrimaryLedger.size());
  for (std::size_t i = 0; i < primary.size(); ++i) {
    EXPECT_EQ(primary[i][0], kPrimaryLedger[i].first);
    std::string hex = primary[i][1];
    // SQLite's hex() gives capitals while the expected values are in lower case. The cast matters
    // because tolower is undefined for negative char values.
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(hex, kPrimaryLedger[i].second) << primary[i][0];
    EXPECT_EQ(primary[i][2], "1");
    EXPECT_EQ(primary[i][3], "1") << "execution time measured";
    // Ten characters of date, one blank and eight of time make 19, so a fraction or a zone suffix
    // would fail.
    EXPECT_EQ(primary[i][4], "19") << "installed_on as YYYY-MM-DD HH:MM:SS";
  }
  Rows cache = query(cache_path(), std::string("SELECT version, lower(hex(checksum)), description FROM ") +
                                       kLedgerTable);
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache[0][0], kCacheLedger.first);
  EXPECT_EQ(cache[0][1], kCacheLedger.second);
  EXPECT_EQ(cache[0][2], "create cached desktop apps table");
}

TEST_F(InitTest, SecondRunChangesNothingAndCreatesNothing) {
  migrate_both();
  // The snapshot takes in installed_on and execution_time as well, so a row written anew would
  // show unless it matched in those too.
  const Rows primary_before = query(primary_path(), kLedgerAll);
  const Rows cache_before = query(cache_path(), kLedgerAll);
  std::ostringstream out;
  Status s = init(paths(), out);
  ASSERT_TRUE(s) << s.message();
  // Both files exist now, so neither creation line may appear, while the migration headings are
  // still printed.
  EXPECT_THAT(lines_of(out.str()), ElementsAreArray(expected_lines(false, false)));
  EXPECT_EQ(query(primary_path(), kLedgerAll), primary_before);
  EXPECT_EQ(query(cache_path(), kLedgerAll), cache_before);
}

TEST_F(InitTest, AZeroByteFileIsMigratedNotRecreated) {
  fs::create_directories(primary_path().parent_path());
  std::ofstream(primary_path()).close();
  std::ostringstream out;
  Status s = init(paths(), out);
  ASSERT_TRUE(s) << s.message();
  // Presence decides, not size: the empty primary file gets no creation line, but the missing
  // cache file does.
  EXPECT_THAT(lines_of(out.str()), ElementsAreArray(expected_lines(false, true)));
  EXPECT_EQ(query(primary_path(), std::string("SELECT count(*) FROM ") + kLedgerTable)[0][0], "13");
}

TEST_F(InitTest, WritesToStandardOutputByDefault) {
  ::testing::internal::CaptureStdout();
  Status s = init(paths());
  // The capture ends before the first assertion, because a failed ASSERT would leave the test with
  // standard output still redirected.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(s) << s.message();
  EXPECT_THAT(lines_of(printed), ElementsAreArray(expected_lines(true, true)));
}

// Each bad file stops start-up with its error, prints no later banner line,
// and leaves what was committed exactly as it was.
TEST_F(InitTest, BadFilesStopStartUpAndKeepWhatIsCommitted) {
  const std::string ledger = kLedgerTable;
  const struct {
    const char* what;
    // True starts from fully migrated files that the SQL then spoils. False starts from a
    // zero-byte primary file, in which the SQL builds its own ledger table.
    bool migrate_first;
    std::string primary_sql;  // applied to the primary file before the run
    // Only a part of the message is looked for, so an entry may stop before the end of the text.
    std::string expected_error;
  } cases[] = {
      {"unknown version", true,
       "INSERT INTO " + ledger + " VALUES (20991231235959, 'from a newer build', "
                                 "CURRENT_TIMESTAMP, TRUE, zeroblob(48), 5);",
       "migration 20991231235959 was applied to the database but is missing from this build"},
      {"unknown version on a file with only a ledger", false,
       "CREATE TABLE " + ledger + " (version BIGINT PRIMARY KEY, description TEXT NOT NULL, "
           "installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, "
           "checksum BLOB NOT NULL, execution_time BIGINT NOT NULL);"
           "INSERT INTO " + ledger + " VALUES (20991231235959, 'x', CURRENT_TIMESTAMP, TRUE, x'00', 1);",
       "migration 20991231235959 was applied to the database but is missing"},
      {"tampered checksum", true,
       "UPDATE " + ledger + " SET checksum = zeroblob(48) WHERE version = 20240713072804;",
       "migration 20240713072804 was applied with a different script (checksum mismatch)"},
      {"short checksum", true,
       "UPDATE " + ledger + " SET checksum = x'00' WHERE version = 20231112174348;",
       "migration 20231112174348 was applied with a different script"},
      {"dirty rows", true,
       "UPDATE " + ledger + " SET success = FALSE WHERE version IN (20240830045941, 20231201083650);",
       "migration 20231201083650 is dirty"},
      {"ledger of another shape", false, "CREATE TABLE " + ledger + " (something TEXT);",
       "database error:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs an empty directory, so the fixture is ended and started again by hand. The
    // framework's own SetUp before the test and TearDown after it keep the calls paired.
    TearDown();
    SetUp();
    if (c.migrate_first) {
      migrate_both();
    } else {
      fs::create_directories(primary_path().parent_path());
      // try_exec does not create a file, so an empty one has to be there first.
      std::ofstream(primary_path()).close();
    }
    ASSERT_TRUE(try_exec(primary_path(), c.primary_sql));
    // Rows and schema are both kept, since a run that stopped halfway could have changed either of
    // them.
    const Rows ledger_before = query(primary_path(), "SELECT * FROM " + ledger);
    const Rows schema_before = query(primary_path(), "SELECT name, sql FROM sqlite_schema ORDER BY name");
    // The cache file is there only when the case migrated first. In the other cases the later
    // comparison shows that the failed run did not make one.
    const bool cache_existed = fs::exists(cache_path());

    std::ostringstream out;
    Status s = init(paths(), out);
    ASSERT_FALSE(s);
    EXPECT_THAT(s.message(), HasSubstr("primary"));
    // Of the two dirty rows, 20240830045941 and 20231201083650, the error must name the lower
    // version, although the SQL lists it second.
    EXPECT_THAT(s.message(), HasSubstr(c.expected_error));
    const std::vector<std::string> lines = lines_of(out.str());
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // printed.
    ASSERT_FALSE(lines.empty());
    // The ledger is checked after this heading is printed, so it is the last line of a refused
    // run.
    EXPECT_EQ(lines.back(), "╠═══ Running migrations...");
    EXPECT_THAT(out.str(), Not(HasSubstr("CACHE")));
    EXPECT_EQ(query(primary_path(), "SELECT * FROM " + ledger), ledger_before);
    EXPECT_EQ(query(primary_path(), "SELECT name, sql FROM sqlite_schema ORDER BY name"), schema_before);
    EXPECT_EQ(fs::exists(cache_path()), cache_existed);
  }
}

TEST_F(InitTest, OpeningFailuresNameTheStepAndTheDatabaseError) {
  // A primary file that is not SQLite.
  fs::create_directories(primary_path().parent_path());
  std::ofstream(primary_path()) << std::string(4096, 'x');
  std::ostringstream out;
  Status s = init(paths(), out);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.message(), HasSubstr("cannot open the primary database sqlite://" + primary_path().string()));
  EXPECT_THAT(s.message(), HasSubstr("not a database"));
  // The refused file keeps its bytes: the primary database is neither replaced nor moved aside.
  EXPECT_EQ(file_bytes(primary_path()), std::string(4096, 'x'));

  // Primary fine, a directory where the cache file should be: the primary
  // database is done, the cache step fails, no closing line.
  fs::remove(primary_path());
  // Makes a directory at the file's own path. Something is then present, so the failure comes from
  // opening and not from creating.
  fs::create_directories(cache_path());
  out.str("");
  s = init(paths(), out);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.message(), HasSubstr("cannot open the cache database"));
  EXPECT_THAT(out.str(), HasSubstr("╠══ CACHE\n"));
  EXPECT_THAT(out.str(), Not(HasSubstr("COMPLETE")));
  // The primary migrations were committed before the cache step began, so its failure does not
  // take them back.
  EXPECT_EQ(query(primary_path(), std::string("SELECT count(*) FROM ") + kLedgerTable)[0][0], "13");
}

// The cache holds only what is rebuilt: a damaged cache file is moved aside
// with its bytes, said on the error stream, and a fresh cache made. The same
// damage in the primary file is refused (the test above).
TEST_F(InitTest, ADamagedCacheIsMovedAsideAndMadeAnew) {
  const std::string damaged(4096, 'x');
  fs::create_directories(cache_path().parent_path());
  std::ofstream(cache_path()) << damaged;
  // The notice about the damage has a stream of its own, so the banner output stays free of it.
  std::ostringstream out, err;
  Status s = init(paths(), out, err);
  ASSERT_TRUE(s) << s.message();
  std::vector<fs::path> moved;
  for (const auto& entry : fs::directory_iterator(cache_path().parent_path())) {
    // rfind with position 0 can only match at the start, which makes this a prefix test. What
    // follows "broken-" is left open.
    if (entry.path().filename().string().rfind("cache.sqlite.broken-", 0) == 0) moved.push_back(entry.path());
  }
  // Exactly one file may have been moved; the lines below rely on moved[0].
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(file_bytes(moved[0]), damaged);
  EXPECT_THAT(err.str(), HasSubstr("The cache database " + cache_path().string() + " is damaged"));
  EXPECT_THAT(err.str(), HasSubstr("moved to " + moved[0].string()));
  EXPECT_THAT(out.str(), HasSubstr("╠═ COMPLETE"));
  // A count always returns one row if the table exists. Without the ledger table, query would give
  // no rows and record a failure.
  EXPECT_EQ(query(cache_path(), std::string("SELECT count(*) FROM ") + kLedgerTable).size(), 1u);
}

TEST_F(InitTest, FileCreationFailureStopsBeforeAnyMigration) {
  // A plain file cannot hold the cache directory, so making the parent directories fails.
  std::ofstream(root_ / "cache") << "a file where the cache root should be";
  std::ostringstream out;
  Status s = init(paths(), out);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.message(), HasSubstr("cannot create the directory"));
  EXPECT_THAT(s.message(), HasSubstr("cache database"));
  // The creation line is printed only once the directories exist, so the output ends with the
  // expected path.
  EXPECT_EQ(lines_of(out.str()).back(), "╠═══ Expected @ " + cache_path().string());
}

}  // namespace
}  // namespace vormix::database
