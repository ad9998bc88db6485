// The migration runner on small lists of its own and on the real lists.
#include <gmock/gmock.h>

#include <thread>

#include "fixture.h"
#include "src/database/migrations.h"
#include "src/database/migrator.h"

namespace vormix::database {
namespace {

using namespace testing;  // NOLINT
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Kind = MigrateError::Kind;

// Version v creates table t<v>; its down script notes v in `undone` first, so
// tests see the order of the reverts.
Migration up(std::int64_t v, std::string sql = "") {
  if (sql.empty()) sql = "CREATE TABLE t" + std::to_string(v) + " (a INTEGER);\n";
  return make_migration(v, "make t" + std::to_string(v), Direction::Up, sql);
}
// For version 4 the default text is "INSERT INTO undone VALUES (4);" followed by "DROP TABLE t4;".
// Note and drop share one script, so a revert that is rolled back leaves no note either.
Migration down(std::int64_t v, std::string sql = "") {
  if (sql.empty()) {
    sql = "INSERT INTO undone VALUES (" + std::to_string(v) + ");\nDROP TABLE t" +
          std::to_string(v) + ";\n";
  }
  return make_migration(v, "make t" + std::to_string(v), Direction::Down, sql);
}
// Puts the up and down entries of a version side by side in the order given: {1, 3} becomes up 1,
// down 1, up 3, down 3.
MigrationList list_of(std::initializer_list<std::int64_t> versions) {
  MigrationList list;
  for (auto v : versions) {
    list.push_back(up(v));
    list.push_back(down(v));
  }
  return list;
}

// Works on a separate file, so the small lists do not meet the real databases. Each run, undo and
// query opens its own connection, so the checks see only what was committed.
class RunnerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    file_ = root_ / "runner.sqlite";
    std::ofstream(file_).close();
    // The default down scripts write to this table, so it must exist before any undo. Its name
    // does not start with t, which keeps it out of tables().
    ASSERT_TRUE(try_exec(file_, "CREATE TABLE undone (v INTEGER);"));
  }
  Connection open() {
    Result<Connection> conn = Connection::open(file_.string());
    EXPECT_TRUE(conn) << conn.message();
    // ASSERT cannot be used in a function that returns a value, so a failed open is only recorded
    // above before value() is called.
    return std::move(conn.value());
  }
  // The rowid follows the order of insertion, not the version: a version 2 applied late is listed
  // as 1, 3, 2.
  std::vector<std::string> ledger_in_insert_order() {
    return column(query(file_, std::string("SELECT version FROM ") + kLedgerTable + " ORDER BY rowid"));
  }
  std::vector<std::string> tables() {
    return column(query(file_, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name LIKE 't%' "
                               "ORDER BY name"));
  }
  // An empty optional means success, so ASSERT_FALSE(run(...)) states that there was no error.
  std::optional<MigrateError> run(const MigrationList& list) {
    Connection conn = open();
    return run_migration_list(list, conn);
  }
  std::optional<MigrateError> undo(const MigrationList& list, std::int64_t target) {
    Connection conn = open();
    return undo_migration_list(list, conn, target);
  }
  fs::path file_;
};

TEST_F(RunnerTest, AnUnappliedLowerVersionIsAppliedAndTheOthersOnlyChecked) {
  ASSERT_FALSE(run(list_of({1, 3})));
  // Version 2 is lower than the newest applied version, 3, yet it must still be applied instead of
  // being skipped as old.
  ASSERT_FALSE(run(list_of({1, 2, 3})));
  EXPECT_THAT(ledger_in_insert_order(), ElementsAre("1", "3", "2"));
  EXPECT_THAT(tables(), ElementsAre("t1", "t2", "t3"));
  ASSERT_FALSE(run(list_of({1, 2, 3})));  // nothing left to do
  EXPECT_THAT(ledger_in_insert_order(), ElementsAre("1", "3", "2"));
}

TEST_F(RunnerTest, AFailingScriptIsRolledBackWholeAndStopsTheRun) {
  MigrationList list = list_of({1});
  // The first statement is valid and the second misspelt, so t2 really is created before the
  // script fails.
  list.push_back(up(2, "CREATE TABLE t2 (a INTEGER);\nCREATE TABL oops;\n"));
  list.push_back(down(2));
  // Version 3 has nothing wrong with it; it is here to show that no entry after the failure is
  // tried.
  list.push_back(up(3));
  list.push_back(down(3));
  std::optional<MigrateError> error = run(list);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::MigrationFailed);
  EXPECT_EQ(error->version, 2);
  EXPECT_THAT(error->message(), HasSubstr("migration 2 failed: "));
  EXPECT_THAT(error->message(), HasSubstr("syntax error"));
  EXPECT_THAT(ledger_in_insert_order(), ElementsAre("1"));
  EXPECT_THAT(tables(), ElementsAre("t1"));  // t2's first statement undone too
}

TEST_F(RunnerTest, AFailedLedgerWriteTakesTheScriptBackWithIt) {
  ASSERT_FALSE(run(list_of({1})));
  MigrationList list = list_of({1});
  // The script itself succeeds but drops the ledger, so writing its row fails afterwards. Script
  // and row share one transaction: rolling it back removes t2 and restores the ledger with version
  // 1.
  list.push_back(up(2, std::string("CREATE TABLE t2 (a);\nDROP TABLE ") + kLedgerTable + ";\n"));
  list.push_back(down(2));
  std::optional<MigrateError> error = run(list);
  ASSERT_TRUE(error);
  // The script ran without error, so the kind is Database and not MigrationFailed.
  EXPECT_EQ(error->kind, Kind::Database);
  EXPECT_THAT(error->message(), HasSubstr("database error: "));
  EXPECT_THAT(ledger_in_insert_order(), ElementsAre("1"));
  EXPECT_THAT(tables(), ElementsAre("t1"));
}

TEST_F(RunnerTest, UndoRevertsNewestFirstDownToTheTarget) {
  ASSERT_FALSE(run(list_of({1, 2, 3, 4})));
  // The target itself stays applied: with target 2, versions 4 and 3 are reverted, and 2 and 1
  // remain.
  ASSERT_FALSE(undo(list_of({1, 2, 3, 4}), 2));
  EXPECT_THAT(column(query(file_, "SELECT v FROM undone ORDER BY rowid")), ElementsAre("4", "3"));
  EXPECT_THAT(ledger_in_insert_order(), ElementsAre("1", "2"));

  // -1 lies below every version in the list, so nothing is kept. The notes of the first undo are
  // still there, hence 4, 3, 2, 1 below.
  ASSERT_FALSE(undo(list_of({1, 2, 3, 4}), -1));
  EXPECT_THAT(column(query(file_, "SELECT v FROM undone ORDER BY rowid")),
              ElementsAre("4", "3", "2", "1"));
  EXPECT_TRUE(ledger_in_insert_order().empty());
  EXPECT_TRUE(tables().empty());
}

TEST_F(RunnerTest, UndoWithNothingAppliedSucceedsAndChangesNothing) {
  ASSERT_FALSE(undo(list_of({1, 2}), -1));
  // Querying a missing table would record a failure, so this also shows that an undo creates the
  // ledger on a file that was never migrated.
  EXPECT_TRUE(ledger_in_insert_order().empty());
  EXPECT_TRUE(query(file_, "SELECT * FROM undone").empty());
}

TEST_F(RunnerTest, AnUndoThatFailsMidwayKeepsTheRevertsBeforeIt) {
  MigrationList list = list_of({1});
  list.push_back(up(2));
  // The first drop works and the second fails, so the rollback has something to restore.
  list.push_back(down(2, "DROP TABLE t2;\nDROP TABLE no_such_table;\n"));
  for (auto v : {3, 4}) {
    list.push_back(up(v));
    list.push_back(down(v));
  }
  ASSERT_FALSE(run(list));
  std::optional<MigrateError> error = undo(list, -1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::MigrationFailed);
  EXPECT_EQ(error->version, 2);
  EXPECT_THAT(error->message(), HasSubstr("no such table"));
  // Each revert is committed by itself: 4 and 3 are gone for good, 2 is rolled back, and 1 is
  // never reached.
  EXPECT_THAT(ledger_in_insert_order(), ElementsAre("1", "2"));
  EXPECT_THAT(tables(), ElementsAre("t1", "t2"));  // t2's drop was rolled back
}

TEST_F(RunnerTest, LedgerErrorsStopAnUndoBeforeAnyRevert) {
  ASSERT_FALSE(run(list_of({1, 2})));
  // The build no longer knows version 2.
  std::optional<MigrateError> error = undo(list_of({1}), -1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::MissingMigration);
  EXPECT_EQ(error->version, 2);
  EXPECT_THAT(ledger_in_insert_order(), ElementsAre("1", "2"));

  ASSERT_TRUE(try_exec(file_, std::string("UPDATE ") + kLedgerTable + " SET success = FALSE WHERE version = 2"));
  // The list is complete again, so the dirty row is now the only reason to refuse.
  error = undo(list_of({1, 2}), -1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::DirtyVersion);
  EXPECT_EQ(error->version, 2);
  EXPECT_THAT(error->message(), HasSubstr("migration 2 is dirty"));
  EXPECT_THAT(tables(), ElementsAre("t1", "t2"));
}

TEST_F(RunnerTest, ChecksumsPlayNoPartInAnUndo) {
  ASSERT_FALSE(run(list_of({1})));
  // A run would refuse this ledger, while an undo needs only the version and its down script.
  ASSERT_TRUE(try_exec(file_, std::string("UPDATE ") + kLedgerTable + " SET checksum = x'01'"));
  ASSERT_FALSE(undo(list_of({1}), -1));
  EXPECT_TRUE(tables().empty());
}

// An up text that differs from the applied one by a single byte is refused,
// and no later entry is looked at.
TEST_F(RunnerTest, AnyChangeToAnAppliedUpTextIsAChecksumMismatch) {
  ASSERT_FALSE(run(primary_migrations()));
  const std::string ledger_before = query(file_, std::string("SELECT count(*) FROM ") + kLedgerTable)[0][0];
  const struct {
    const char* what;
    // Lambdas without captures convert to plain function pointers, so the table can hold them
    // directly.
    std::string (*change)(const std::string&);
  } changes[] = {
      {"trailing blank", [](const std::string& s) { return s + " "; }},
      {"extra line feed", [](const std::string& s) { return s + "\n"; }},
      {"tab for blanks", [](const std::string& s) {
         std::string t = s;
         // If the script had no two blanks in a row, find would return npos and replace would
         // throw, so the version chosen below must contain such a pair.
         t.replace(t.find("  "), 2, "\t");
         return t;
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    MigrationList tampered = primary_migrations();
    for (Migration& m : tampered) {
      if (m.version == 20231201082926 && m.direction == Direction::Up) {
        // Built anew and not edited in place, so that the checksum belongs to the changed text.
        m = make_migration(m.version, m.description, Direction::Up, c.change(m.sql));
      }
    }
    // A later version is left out: the mismatch must be found before it would be missed.
    std::optional<MigrateError> error = run(tampered);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Kind::ChecksumMismatch);
    EXPECT_EQ(error->version, 20231201082926);
  }
  EXPECT_EQ(query(file_, std::string("SELECT count(*) FROM ") + kLedgerTable)[0][0], ledger_before);
}

// Two runs on one fresh file at once: each migration lands whole, exactly
// once; the run that comes second to a migration fails on the clash.
TEST_F(RunnerTest, TwoConcurrentRunsNeverHalfApply) {
  // How the two threads interleave differs from run to run, so several rounds give a clash more
  // chances to occur.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    fs::remove(file_);
    std::ofstream(file_).close();
    std::optional<MigrateError> errors[2];
    // Each thread has its own connection and writes only its own slot, so no lock is needed; the
    // slots are read after both joins.
    std::thread a([&] { errors[0] = run(primary_migrations()); });
    std::thread b([&] { errors[1] = run(primary_migrations()); });
    a.join();
    b.join();
    // At most one run may fail. Both messages are read only if this check fails, and then both
    // errors are set.
    EXPECT_FALSE(errors[0] && errors[1]) << errors[0]->message() << " / " << errors[1]->message();
    for (const auto& e : errors) {
      if (e) { EXPECT_EQ(e->kind, Kind::MigrationFailed) << e->message(); }
    }
    // 13 rows whose success values add up to 13 mean that no version is missing and none is marked
    // as failed.
    EXPECT_EQ(query(file_, std::string("SELECT count(*), sum(success) FROM ") + kLedgerTable)[0],
              (std::vector<std::string>{"13", "13"}));
    // A further run must find nothing to object to, whichever thread applied which version.
    ASSERT_FALSE(run(primary_migrations()));
  }
}

}  // namespace
}  // namespace vormix::database
