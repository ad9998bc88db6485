/*
 * Runs the SQL bridge against real SQLite files: JSON values go in as bound parameters, rows come
 * back as ordered JSON, and failures come back as exception texts that are compared word for word.
 * The fixture creates a database with plain SQLite, loads it through the bridge and keeps the
 * returned address, which later calls pass as the handle of the connection. Several tests open a
 * further connection to the same file, which shows what was really committed.
 */
#include "platform/data/sql_bridge/sql_bridge.h"

#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::SqlBridge;
using platform::SqlBridgeError;
using test_support::TempDir;

// Creates a database file with sqlite3 itself, as the host would.
void create_db(const std::string& path, const std::string& schema) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  ASSERT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
  sqlite3_close(db);
}

constexpr auto error_of = &test_support::error_of<SqlBridgeError>;

// Gives each test a fresh folder, one loaded database and a bridge that allows two paths. The
// second has no file behind it, so loading it gets past the allow list and fails in SQLite
// instead.
class SqlBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create_db(path,
              "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, flag INTEGER,"
              " score REAL, doc TEXT, data BLOB, created_at TEXT DEFAULT CURRENT_TIMESTAMP);");
    db = bridge.load("sqlite:" + path);
  }
  // Declaration order matters: the paths are built from dir and the bridge from the paths, and
  // destruction in reverse ends the bridge before the folder object.
  TempDir dir;
  std::string path = dir / "database.sqlite";
  std::string cache_path = dir / "cache.sqlite";  // allowed, never created here
  SqlBridge bridge{{path, cache_path}};
  std::string db;
};

TEST_F(SqlBridgeTest, LoadAnswersTheAddressAndReusesTheConnection) {
  EXPECT_EQ(db, "sqlite:" + path);
  EXPECT_EQ(bridge.load("sqlite:" + path), db);
  EXPECT_EQ(bridge.handle("load", {{"db", "sqlite:" + path}}), db);
}

TEST_F(SqlBridgeTest, RefusedAddressesNeverCreateAFile) {
  const std::string missing = cache_path;
  // An address is checked in steps: the prefix, then an absolute path, then the allowed files,
  // then the open itself. So :memory: counts as a relative path, and an empty path gives a message
  // that ends after the colon.
  struct Case {
    std::string address;
    std::string message;
  } cases[] = {
      {"sqlite:" + missing, "unable to open database file"},
      {"sqlite:" + (dir / "other.sqlite"),
       "database " + (dir / "other.sqlite") + " is not one of this program's databases"},
      {"sqlite:relative.sqlite", "database path must be absolute: relative.sqlite"},
      {"sqlite:", "database path must be absolute: "},
      {"sqlite::memory:", "database path must be absolute: :memory:"},
      {missing, "database address must begin with \"sqlite:\""},
      {"postgres://" + missing, "database address must begin with \"sqlite:\""},
      {std::string("sqlite:") + path + std::string("\0x", 2),
       "database path holds a NUL byte"},
  };
  // The last case states its length, since a C string literal would end at the NUL. Cut off there,
  // the path would shrink to the allowed database.sqlite, hence a refusal of its own.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { bridge.load(c.address); }), c.message) << c.address;
  }
  // SQLite's plain open creates a missing file, so both files are checked for absence, the
  // relative one in the working directory where it would have landed.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "relative.sqlite"));
  EXPECT_EQ(error_of([&] { bridge.select("sqlite:" + missing, "SELECT 1", json::array()); }),
            "database sqlite:" + missing + " is not loaded");
}

TEST_F(SqlBridgeTest, ValuesAreBoundByPositionAndReadBackByKind) {
  // In nlohmann's comparison true and 1 differ, so the first rows show that booleans come back as
  // integers. 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; sent
  // through a double and back to an integer, it would end in 992.
  struct Case {
    const char* what;
    json value;           // bound into the column `doc` (no type affinity surprises: TEXT)
    const char* column;   // column written
    ordered_json back;    // what select answers for it
  } cases[] = {
      {"true is 1", true, "flag", 1},
      {"false is 0", false, "flag", 0},
      {"null is NULL", nullptr, "flag", nullptr},
      {"integer", 42, "flag", 42},
      {"negative integer", -7, "flag", -7},
      {"large integer", 9007199254740993LL, "flag", 9007199254740993LL},
      {"float", 2.5, "score", 2.5},
      {"text", "héllo \"quoted\"", "doc", "héllo \"quoted\""},
      {"text of digits stays text in a TEXT column", "1", "doc", "1"},
      {"object as JSON text", json{{"a", 1}}, "doc", "{\"a\":1}"},
      {"array as JSON text", json::array({1, "x"}), "doc", "[1,\"x\"]"},
      {"empty object", json::object(), "doc", "{}"},
  };
  for (const auto& c : cases) {
    std::string column = c.column;
    auto result = bridge.execute(db, "INSERT INTO t (name, " + column + ") VALUES ($1, $2)",
                                 json::array({c.what, c.value}));
    EXPECT_EQ(result["rowsAffected"], 1) << c.what;
    auto rows = bridge.select(db, "SELECT " + column + " FROM t WHERE id = ?",
                              json::array({result["lastInsertId"]}));
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0][column], c.back) << c.what;
  }
}

TEST_F(SqlBridgeTest, RowsKeepTheStatementsColumnOrder) {
  bridge.execute(db, "INSERT INTO t (name, flag, score) VALUES (?, ?, ?), (?, ?, ?)",
                 json::array({"b", 1, 0.5, "a", 0, nullptr}));
  auto rows = bridge.select(db, "SELECT score, name, id, flag, created_at FROM t ORDER BY name",
                            json::array());
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> keys;
  // ordered_json iterates in insertion order, whereas plain json would sort the keys and hide the
  // order of the statement.
  for (auto it = rows[0].begin(); it != rows[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"score", "name", "id", "flag", "created_at"}));
  EXPECT_EQ(rows[0]["name"], "a");
  EXPECT_EQ(rows[0]["score"], nullptr);
  EXPECT_TRUE(rows[0]["created_at"].is_string());  // timestamps come back as text
  EXPECT_EQ(rows[1].dump().substr(0, 23), "{\"score\":0.5,\"name\":\"b\"");
  EXPECT_EQ(bridge.select(db, "SELECT * FROM t WHERE id = ? LIMIT ?", json::array({99, 1})),
            ordered_json::array());
}

TEST_F(SqlBridgeTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  auto first = bridge.execute(db, "INSERT INTO t (name) VALUES (?), (?), (?)",
                              json::array({"a", "b", "c"}));
  EXPECT_EQ(first, (ordered_json{{"rowsAffected", 3}, {"lastInsertId", 3}}));
  auto update = bridge.execute(db, "UPDATE t SET flag = ? WHERE id >= ?", json::array({1, 2}));
  EXPECT_EQ(update["rowsAffected"], 2);
  // SQLite's own change counter keeps the value of the last INSERT, UPDATE or DELETE, here the 2
  // of the update above, so the 0 cannot be that counter passed on as it is.
  auto create = bridge.execute(db, "CREATE TABLE other (x)", json::array());
  EXPECT_EQ(create["rowsAffected"], 0);  // DDL changes no row, whatever came before
  auto del = bridge.execute(db, "DELETE FROM t", nullptr);
  EXPECT_EQ(del["rowsAffected"], 3);
  // The id column has no AUTOINCREMENT, so a new id is the highest existing one plus one, which is
  // 1 in an empty table.
  auto handled = bridge.handle("execute", {{"db", db},
                                           {"query", "INSERT INTO t (name) VALUES (?)"},
                                           {"values", {"z"}}});
  EXPECT_EQ(handled["lastInsertId"], 1);  // the table is empty again
}

TEST_F(SqlBridgeTest, BlobsAndInvalidUtf8SurviveAsJson) {
  // The hex literals put raw bytes into both columns; the CAST makes a TEXT value whose middle
  // byte, ff, is not valid UTF-8.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "INSERT INTO t (name, data, doc) VALUES ('x', x'00ff10', "
                              "CAST(x'61ff62' AS TEXT))",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  auto rows = bridge.select(db, "SELECT data, doc FROM t", json::array());
  EXPECT_EQ(rows[0]["data"], ordered_json::array({0, 255, 16}));
  // ff is replaced by U+FFFD, three bytes in UTF-8; left as it was, it would make dump() throw.
  // The literal is split so that b is not read as another hex digit of \xBD.
  EXPECT_EQ(rows[0]["doc"], "a\xEF\xBF\xBD" "b");
  EXPECT_NO_THROW(rows.dump());
}

TEST_F(SqlBridgeTest, ErrorsCarrySqlitesMessage) {
  bridge.execute(db, "INSERT INTO t (id, name) VALUES (1, 'a')", json::array());
  struct Case {
    std::string query;
    json values;
    std::string message;
  } cases[] = {
      {"SELEC * FROM t", json::array(), "near \"SELEC\": syntax error"},
      {"SELECT * FROM nowhere", json::array(), "no such table: nowhere"},
      {"INSERT INTO t (name) VALUES (?)", json::array({nullptr}),
       "NOT NULL constraint failed: t.name"},
      {"INSERT INTO t (id, name) VALUES (?, ?)", json::array({1, "b"}),
       "UNIQUE constraint failed: t.id"},
      {"SELECT * FROM t WHERE id = ?", json::array(),
       "0 values were bound but the statement takes 1"},
      {"SELECT * FROM t WHERE id = ?", json::array({1, 2}),
       "2 values were bound but the statement takes 1"},
      {"SELECT 1", json{{"a", 1}}, "bound values must be a list"},
  };
  // The cases all go through execute, the SELECTs included. The number of values has to be
  // compared with the statement's parameters, because SQLite itself treats an unbound parameter as
  // NULL and would run the statement.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { bridge.execute(db, c.query, c.values); }), c.message) << c.query;
  }
  EXPECT_EQ(error_of([&] { bridge.handle("select", {{"db", db}}); }),
            "missing text argument \"query\"");
  EXPECT_EQ(error_of([&] { bridge.handle("close", {{"db", db}}); }),
            "unknown SQL bridge command: close");
  // A failed statement leaves the connection usable.
  EXPECT_EQ(bridge.select(db, "SELECT count(*) AS n FROM t", json::array())[0]["n"], 1);
}

TEST_F(SqlBridgeTest, SeveralStatementsConsumeTheValuesInOrder) {
  // The first statement takes as many values as it has parameters and the next goes on from there:
  // a, then b. rowsAffected is the sum, 1 + 1.
  auto out = bridge.execute(db, "INSERT INTO t (name) VALUES (?); INSERT INTO t (name) VALUES (?);",
                            json::array({"a", "b"}));
  EXPECT_EQ(out["rowsAffected"], 2);
  EXPECT_EQ(bridge.select(db, "  select name from t order by id; -- trailing comment",
                          json::array()),
            (ordered_json::array({{{"name", "a"}}, {{"name", "b"}}})));
}

TEST_F(SqlBridgeTest, TwoConnectionsWriteTheSameFile) {
  // A second bridge has connections of its own, as the host's would be.
  SqlBridge other{{path}};
  auto other_db = other.load("sqlite:" + path);
  constexpr int kRows = 200;
  // Each insert is a transaction of its own and competes for SQLite's single write lock. An
  // exception leaving a thread would end the whole program, so the test relies on execute waiting
  // for the lock.
  auto writer = [&](SqlBridge& b, const std::string& name, const std::string& tag) {
    for (int i = 0; i < kRows; ++i)
      b.execute(name, "INSERT INTO t (name, flag) VALUES (?, ?)", json::array({tag, i}));
  };
  std::thread a([&] { writer(bridge, db, "a"); });
  std::thread b([&] { writer(other, other_db, "b"); });
  // A third writer in a transaction holds the lock for a while.
  std::atomic<int> raw_failures{0};
  std::thread c([&] {
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    // Without a timeout SQLite reports a held lock at once; here it retries for up to 60000 ms.
    sqlite3_busy_timeout(raw, 60000);
    auto exec = [&](const std::string& sql) {
      if (sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ++raw_failures;
    };
    // IMMEDIATE takes the write lock at the start instead of at the first insert, so the other two
    // writers are shut out until COMMIT.
    exec("BEGIN IMMEDIATE");
    for (int i = 0; i < kRows; ++i)
      exec("INSERT INTO t (name, flag) VALUES ('c', " + std::to_string(i) + ")");
    exec("COMMIT");
    sqlite3_close(raw);
  });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(raw_failures, 0);
  auto counts = bridge.select(db, "SELECT name, count(*) AS n FROM t GROUP BY name ORDER BY name",
                              json::array());
  EXPECT_EQ(counts, (ordered_json::array({{{"name", "a"}, {"n", kRows}},
                                          {{"name", "b"}, {"n", kRows}},
                                          {{"name", "c"}, {"n", kRows}}})));
}

// A batch is one transaction: a row the database turns down is left out and
// named in its slot; any other failure takes back the whole batch and leaves
// no transaction open behind it.
TEST_F(SqlBridgeTest, ABatchStoresAllOrNothingButLeavesOutRefusedRows) {
  const auto insert = [](json values) {
    return json{{"query", "INSERT INTO t (id, name) VALUES (?, ?)"}, {"values", std::move(values)}};
  };
  // Slots line up with the statements: ids 1 and 3 are stored, while the repeated id 1 and the
  // null name are refused without ending the batch.
  auto outcomes = bridge.handle(
      "batch", {{"db", db}, {"statements", {insert({1, "a"}), insert({1, "again"}), insert({2, nullptr}), insert({3, "c"})}}});
  EXPECT_EQ(outcomes, (ordered_json::array({{{"rowsAffected", 1}, {"lastInsertId", 1}},
                                            {{"refused", "UNIQUE constraint failed: t.id"}},
                                            {{"refused", "NOT NULL constraint failed: t.name"}},
                                            {{"rowsAffected", 1}, {"lastInsertId", 3}}})));

  // Messages number statements from 1. OR ROLLBACK ends the transaction itself on a conflict, so
  // the UNIQUE error that was a mere refusal above fails the batch here. A wrong number of values
  // is a failure too. Errors in the shape of the batch carry no statement number.
  struct Case {
    json statements;
    std::string message;
  } cases[] = {
      {{insert({4, "d"}), {{"query", "INSERT INTO nowhere VALUES (1)"}}, insert({5, "e"})},
       "statement 2 of the batch failed, nothing of it was stored: no such table: nowhere"},
      {{insert({4, "d"}), {{"query", "COMMIT"}}},
       "statement 2 of the batch failed, nothing of it was stored: "
       "a statement of a batch cannot begin or end a transaction: the batch is one"},
      {{insert({4, "d"}), {{"query", "INSERT OR ROLLBACK INTO t (id, name) VALUES (1, 'x')"}}},
       "statement 2 of the batch failed, nothing of it was stored: UNIQUE constraint failed: t.id"},
      {{insert({4, "d"}), insert({5})}, "statement 2 of the batch failed, nothing of it was stored: "
                                        "1 values were bound but the statement takes 2"},
      {json{{"query", "DELETE FROM t"}}, "the statements of a batch must be a list"},
      {{insert({4, "d"}), {{"values", {1}}}}, "every statement of a batch must be an object with a text \"query\""},
      {{insert({1, "again"}), {{"query", "INSERT INTO t (id, name) VALUES (4, 'd')"}, {"values", "4"}}},
       "the values of every statement of a batch must be a list"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { bridge.batch(db, c.statements); }), c.message) << c.statements.dump();
    // 1 and 3 are the ids of the first batch. Had statement 1 survived a failed batch, 4 would be
    // listed too; had the bare DELETE object been run, nothing would be left.
    EXPECT_EQ(bridge.select(db, "SELECT group_concat(id) AS ids FROM t", json::array())[0]["ids"], "1,3");
  }
  // No transaction was left open: a write outside a batch is seen by another connection.
  bridge.execute(db, "INSERT INTO t (id, name) VALUES (9, 'z')", json::array());
  // Another connection sees committed rows only: ids 1, 3 and 9 make 3.
  SqlBridge other{{path}};
  EXPECT_EQ(other.select(other.load("sqlite:" + path), "SELECT count(*) AS n FROM t", json::array())[0]["n"], 3);
}

// What a careless or hostile page could send, through the bridge's own
// commands as the page sends them; the file must stay sound and nothing
// outside it may be read or written.
TEST_F(SqlBridgeTest, StatementsReachingBeyondTheFileOrBreakingItsSchemaAreRefused) {
  const std::string elsewhere = dir / "elsewhere.sqlite";
  create_db(elsewhere, "CREATE TABLE secret (v); INSERT INTO secret VALUES ('kept');");
  const std::string copy = dir / "copy.sqlite";
  struct Case {
    std::string query;
    std::string message;
  } cases[] = {
      {"PRAGMA writable_schema=ON", "PRAGMA writable_schema cannot be set on this database"},
      {"pragma Writable_Schema = 1", "PRAGMA Writable_Schema cannot be set on this database"},
      {"PRAGMA main.schema_version = 1", "PRAGMA schema_version cannot be set on this database"},
      {"PRAGMA trusted_schema = 1", "PRAGMA trusted_schema cannot be set on this database"},
      {"UPDATE sqlite_master SET sql = 'CREATE TABLE t (' WHERE name = 't'",
       "table sqlite_master may not be modified"},
      {"ATTACH '" + elsewhere + "' AS other", "ATTACH, DETACH and VACUUM are not allowed on this database"},
      {"DETACH main", "ATTACH, DETACH and VACUUM are not allowed on this database"},
      {"VACUUM INTO '" + copy + "'", "ATTACH, DETACH and VACUUM are not allowed on this database"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { bridge.handle("execute", {{"db", db}, {"query", c.query}, {"values", json::array()}}); }),
              c.message)
        << c.query;
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
  // Reading a pragma is still fine, and so is every ordinary statement.
  EXPECT_EQ(bridge.select(db, "PRAGMA writable_schema", json::array())[0]["writable_schema"], 0);
  bridge.execute(db, "INSERT INTO t (name) VALUES (?)", json::array({"still works"}));

  // A fresh connection of SQLite's own still reads the schema.
  sqlite3* raw = nullptr;
  // A new connection has to parse the stored schema, whereas the bridge's connection could go on
  // with the one it has in memory.
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM t", nullptr, nullptr, &err), SQLITE_OK) << err;
  sqlite3_close(raw);
}

TEST_F(SqlBridgeTest, ManySpellingsOfTheAllowedFilesShareOneConnection) {
  // Linux lists a process's open descriptors in this folder. The iterator holds one itself, but
  // does so in both counts, so it cancels out.
  auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  const auto before = open_descriptors();
  const std::string folder = dir.path().filename().string();
  // Starts at 1 because SetUp already used one address, so the loop fills the limit exactly.
  for (std::size_t i = 1; i < SqlBridge::kMaxAddresses; ++i) {
    // "/tmp/x/./../x/database.sqlite" and so on: one file, many addresses.
    std::string spelled = dir.path().string();
    // For a folder x in /tmp and i = 2 this gives /tmp/x/../x/../x, a new text in every round for
    // the same place. load answers the address as it was spelled.
    for (std::size_t k = 0; k < i; ++k) spelled += "/../" + folder;
    EXPECT_EQ(bridge.load("sqlite:" + spelled + "/database.sqlite"), "sqlite:" + spelled + "/database.sqlite");
  }
  EXPECT_EQ(open_descriptors(), before);
  // The loop never produces the /./ spelling, so it counts as a new address and meets the limit
  // although its file is already open.
  EXPECT_EQ(error_of([&] { bridge.load("sqlite:" + dir.path().string() + "/./database.sqlite"); }),
            "too many database addresses are open");
  EXPECT_EQ(bridge.load(db), db);  // addresses already open stay usable
}

}  // namespace
