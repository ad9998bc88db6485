// The migration commands on real database files.
#include <gmock/gmock.h>

#include "src/commands/remote_migrations.h"
#include "tests/src/database/fixture.h"

namespace vormix::database {
namespace {

using namespace testing;  // NOLINT
using vormix::remote_revert_latest_migration;
using vormix::remote_run_pending_migrations;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the run and revert commands on files that the base fixture has already created and
// migrated. Each test checks the reply, the printed lines and the state left on disk, which the
// helpers read back through a connection of their own. The tests cover a run with nothing to do, a
// full revert followed by a new run, and refusals caused by a failed ledger row or a deleted file.
class CommandsTest : public MigratedDatabaseTest {
 protected:
  std::string primary_tables() {
    std::string names;
    for (const auto& row : query(primary_path(), "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")) {
      names += row[0] + " ";
    }
    return names;
  }
  std::string ledger(const fs::path& file) {
    // Joins every column of every row into one string, so two snapshots differ when any compared
    // column changes, not just the row count. An empty ledger gives "".
    std::string all;
    for (const auto& row : query(file, "SELECT * FROM _migrations ORDER BY version")) {
      for (const auto& v : row) all += v + "|";
    }
    return all;
  }
};

TEST_F(CommandsTest, RunOnAMigratedDatabaseChangesNothing) {
  const std::string before = ledger(primary_path());
  std::ostringstream out;
  platform::bridge::Reply answer = remote_run_pending_migrations(paths(), out);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "✅ Database migrated successfully!");
  EXPECT_EQ(out.str(), "╠═══ Running migrations...\n✅ Database migrated successfully!\n");
  EXPECT_EQ(ledger(primary_path()), before);
}

TEST_F(CommandsTest, RevertRemovesEveryPrimaryTableAndRunBringsThemBack) {
  // This row is a marker: the count of 0 at the end shows that settings was dropped and made
  // again, not merely kept.
  ASSERT_TRUE(try_exec(primary_path(), "INSERT INTO settings DEFAULT VALUES"));
  const std::string cache_before = ledger(cache_path());
  std::ostringstream out;
  // One call takes back all applied migrations, not just the newest; the empty ledger below proves
  // it.
  platform::bridge::Reply answer = remote_revert_latest_migration(paths(), out);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "✅ Database reverted successfully!");
  EXPECT_EQ(out.str(), "╠═══ Reverting database migrations...\n✅ Database reverted successfully!\n");
  // SQLite makes sqlite_sequence itself for AUTOINCREMENT tables and does not let it be dropped,
  // so it stays behind next to the ledger.
  EXPECT_EQ(primary_tables(), "_migrations sqlite_sequence ");
  EXPECT_EQ(ledger(primary_path()), "");
  EXPECT_EQ(ledger(cache_path()), cache_before);

  // Nothing applied: the same two lines, nothing changes.
  out.str("");
  answer = remote_revert_latest_migration(paths(), out);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(out.str(), "╠═══ Reverting database migrations...\n✅ Database reverted successfully!\n");

  out.str("");
  answer = remote_run_pending_migrations(paths(), out);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(query(primary_path(), "SELECT count(*) FROM _migrations")[0][0], "13");
  EXPECT_EQ(query(primary_path(), "SELECT count(*) FROM settings")[0][0], "0");  // anew, empty
}

TEST_F(CommandsTest, FailuresAreRejectedWithTheirReasonAndNoSuccessLine) {
  ASSERT_TRUE(try_exec(primary_path(), "UPDATE _migrations SET success = FALSE WHERE version = 20240713072804"));
  // Both commands have the same signature, so one loop over function pointers holds them to the
  // same refusal.
  for (auto command : {&remote_run_pending_migrations, &remote_revert_latest_migration}) {
    std::ostringstream out;
    platform::bridge::Reply answer = command(paths(), out);
    EXPECT_FALSE(answer.ok);
    EXPECT_THAT(answer.value.get<std::string>(), StartsWith("❌ "));
    EXPECT_THAT(answer.value.get<std::string>(), HasSubstr("migration 20240713072804 is dirty"));
    EXPECT_THAT(out.str(), Not(HasSubstr("✅")));
  }
  // The refused revert must have stopped before its first DROP.
  EXPECT_THAT(primary_tables(), HasSubstr("settings"));

  // The file deleted while the program runs: the open fails, nothing is made.
  fs::remove(primary_path());
  std::ostringstream out;
  platform::bridge::Reply answer = remote_run_pending_migrations(paths(), out);
  EXPECT_FALSE(answer.ok);
  EXPECT_THAT(answer.value.get<std::string>(), HasSubstr("cannot open the primary database"));
  // The heading is printed before the file is opened, so it appears even when opening fails.
  EXPECT_EQ(out.str(), "╠═══ Running migrations...\n");
  EXPECT_FALSE(fs::exists(primary_path()));
}

}  // namespace
}  // namespace vormix::database
