// The two migration lists and the schema they leave in the files.
#include <gmock/gmock.h>

#include "fixture.h"
#include "src/database/checksum.h"
#include "src/database/migrations.h"
#include "src/database/mod.h"

namespace vormix::database {
namespace {

using namespace testing;  // NOLINT
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One expected row per migration version: the byte length of both texts and the SHA-384 of the up
// text as lowercase hex. The down text is pinned by its length alone, so an edit to it that keeps
// the length does not show up in that comparison.
struct Released {
  std::int64_t version;
  std::size_t up_bytes;
  const char* up_sha384;
  std::size_t down_bytes;
};

// Fourteen versions, which matches the thirteen pairs of the primary list plus the single pair of
// the cache list. The rows don't say which list a version belongs to, because find() looks through
// both. A new migration needs a row here to have its bytes pinned, and the pair counts further
// down have to move with it.
const Released kReleased[] = {
    {20231112174348, 405, "668df0c8a8a72dcc238bdfa4b5288c6ea311a6e0e0bdddb1f0669231d865380c2ed0d3b6922891dcd349520521967d80", 21},
    {20231128074942, 331, "b260504d4d88b8d893d2065492f89d929da221124d405efb68eaef70ce80a6f55bed931529fe5074691da3ffd144ffd5", 19},
    {20231201082926, 562, "7d6fa2a111af4179916858fd55bb190e99279ac7f0b2fd7e1cc02d6771b355804ebe3d35c336eafbd4c358483fe6b526", 16},
    {20231201083650, 556, "a7ee3cb518c47a8712574dfb36f9a343811d01f5e3374786bf48d0a7244b343b225b288e80c30257751524d6e5967a1c", 19},
    {20231201084849, 548, "632ed372734a24e456d4b764dd1dbc02c1af7bc3625794c955f866ddb3920b12dc98c3051f6ad2adeed029d063963900", 22},
    {20240702102118, 95, "7860da99ed785b70167016d4104b4979f105a41f357c4b23363dd598885d5164f7278482f9efa295536c5384535840a2", 87},
    {20240713072804, 208, "d180cb0ca92487bb9be757a72c011c2661a0771ff56b963ef194b2e235b701d351158210fc9d8b169fec9d98d4d4a146", 21},
    {20240827073533, 199, "e9394fffc1bd5e2de03ed376c507a0453ebeac14c2340bca126a31ee8e93bdf2d31b073bae1b9c75292535af53b3b77a", 35},
    {20240828063448, 75, "60ebca1a25ca1d8b342ef159db662bb01e92a3bdb904f85c71fe22f93394a4a2210d2f5692fd9b439ebc453ba83c36dd", 45},
    {20240830045941, 68, "8f970a76c27ec44d9756bb4c8c9e6c92c8f52282058dd8937db32a6910ce1dd53949575c75e7a335fd86a2902bd1d9b4", 42},
    {20240831171908, 71, "64e32a0fdc74aad6d70fe53f6aab1b5b8bf1af76722f181d698c8833f09885646cd822dd8ec398259883e02b303e5918", 45},
    {20240917102102, 115, "c251ab1a247344a18e4b34d97405bdfa2acdcb26dccdd8d4fd2cd7d410a7603b156a41fec78de6f163400c9ca0aa026f", 25},
    {20240923080545, 235, "7363311af6e27c236902f9b7fbd5d3468b7d18a33d18700ff4a3f2cb6b200c9e1df2994ca42cbc3c88cfad420267abda", 36},
    {20240923121053, 68, "33d7e1aa19f31599cddf78c22129623c5a367c2ad34f58ab0344293e1f663fb4dddbf23d3cc791f556b9fe27a6f884b0", 40},
};

// Looks through the primary list first and then the cache list, and returns the first entry that
// matches both version and direction. The pointer refers to the entry inside the list itself, so
// nothing is copied and the caller must not free it. A version found in neither list gives
// nullptr.
const Migration* find(std::int64_t version, Direction direction) {
  for (const MigrationList* list : {&primary_migrations(), &cache_migrations()}) {
    for (const Migration& m : *list) {
      if (m.version == version && m.direction == direction) return &m;
    }
  }
  return nullptr;
}

// Checks each migration text against its recorded length and digest. One changed byte, even a
// space or a line ending, changes the digest, so reformatting an up text fails here although the
// SQL would still mean the same.
TEST(MigrationLists, TextsAreTheReleasedBytes) {
  for (const Released& r : kReleased) {
    SCOPED_TRACE(r.version);
    const Migration* u = find(r.version, Direction::Up);
    const Migration* d = find(r.version, Direction::Down);
    // These two must be ASSERTs: the lines below dereference both pointers, and a version missing
    // from the lists has to end the test first.
    ASSERT_NE(u, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(u->sql.size(), r.up_bytes);
    // The stored checksum and one freshly computed from the text are compared with the same hex.
    // If only the first fails, the stored value moved; if only the second fails, the text or the
    // hash function did.
    EXPECT_EQ(to_hex(u->checksum), r.up_sha384);
    EXPECT_EQ(to_hex(sha384(u->sql)), r.up_sha384);
    EXPECT_EQ(d->sql.size(), r.down_bytes);
    EXPECT_EQ(u->description, d->description);
    EXPECT_FALSE(u->no_transaction);
    for (const std::string* text : {&u->sql, &d->sql}) {
      // Newline, tab and 0x20 to 0x7e are the permitted bytes, so a carriage return from a
      // converted line ending fails. Bytes from 0x80 up fail whether char is signed or not: as
      // negative numbers they miss the lower bound, as positive ones the upper.
      for (char c : *text) EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f));
      EXPECT_THAT(*text, Not(HasSubstr(" \n")));
    }
  }
  EXPECT_THAT(find(20240923121053, Direction::Up)->sql, HasSubstr("DEFAULT \"auto\";"));
}

// The digest the ledger stores, on texts at the edges of SHA-384's 128-byte
// blocks (112 bytes: the length no longer fits in the block) and on bytes
// outside ASCII, NUL among them.
TEST(Checksum, Sha384OfTextsAtTheBlockEdges) {
  // SHA-384 appends one marker byte and a 16-byte length, so 111 bytes just fill a block (111 + 1
  // + 16 = 128), while 112 spill into a second one. The last text passes its length of 4
  // explicitly because construction from a plain literal would stop at the NUL and drop the final
  // x.
  const struct {
    std::string text;
    const char* sha384;
  } cases[] = {
      {"", "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
      {"abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {std::string(111, 'a'),
       "3c37955051cb5c3026f94d551d5b5e2ac38d572ae4e07172085fed81f8466b8f90dc23a8ffcdea0b8d8e58e8fdacc80a"},
      {std::string(112, 'a'),
       "187d4e07cb306103c69967bf544d0dfbe9042577599c73c330abc0cb64c61236d5ed565ee19119d8c31779a38f791fcd"},
      {std::string(128, 'a'),
       "edb12730a366098b3b2beac75a3bef1b0969b15c48e2163c23d96994f8d1bef760c7e27f3c464d3829f56c0d53808b0b"},
      {std::string("\xc3\xa9\0x", 4),
       "baf8a57518dbeb270d82e0f62da1e88b0f79510cca6ca3fb4055f207bc7138e3d379b06b41f710e13cc802d266b46f09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(to_hex(sha384(c.text)), c.sha384);
  }
}

// Each version takes two neighbouring entries, so 26 entries are thirteen versions and the cache
// list's 2 are one. The cache version must stay out of the primary list, or its table would be
// created in the wrong file.
TEST(MigrationLists, AscendingPairsWithTheCacheVersionAlone) {
  EXPECT_EQ(primary_migrations().size(), 26u);
  ASSERT_EQ(cache_migrations().size(), 2u);
  EXPECT_EQ(cache_migrations()[0].version, 20240917102102);
  for (const MigrationList* list : {&primary_migrations(), &cache_migrations()}) {
    // Steps by pairs, with i + 1 staying in range because both expected sizes are even. The order
    // inside a pair is left open: the two directions only have to differ.
    for (std::size_t i = 0; i < list->size(); i += 2) {
      const Migration& a = (*list)[i];
      const Migration& b = (*list)[i + 1];
      EXPECT_EQ(a.version, b.version);
      EXPECT_NE(a.direction, b.direction);
      // Compares the end of the previous pair with the start of this one. The comparison is
      // strict, so a version that appears in two pairs fails as well as one out of order.
      if (i > 0) { EXPECT_LT((*list)[i - 1].version, a.version); }
    }
  }
  // Addresses are compared, so the lookup must hand back the list object itself and not an equal
  // copy. The name is matched with its case: "Cache" gets the primary list, not the cache one and
  // not an error.
  EXPECT_EQ(&migrations_for("cache"), &cache_migrations());
  EXPECT_EQ(&migrations_for("Cache"), &primary_migrations());
  EXPECT_EQ(&migrations_for("primary"), &primary_migrations());
}

// Shortens calls on the primary file. exec() hands back the status instead of failing the test, so
// a test can also expect a refusal; statements for the cache file have to name cache_path()
// themselves.
class SchemaTest : public MigratedDatabaseTest {
 protected:
  platform::Status exec(const std::string& sql) { return try_exec(primary_path(), sql); }
  Rows primary(const std::string& sql) { return query(primary_path(), sql); }
};

// ElementsAre wants the exact names in the exact order, so the queries sort by name and an extra
// table fails just as a missing one does. SQLite adds sqlite_sequence itself once a table uses
// AUTOINCREMENT.
TEST_F(SchemaTest, FilesHoldExactlyTheirTablesAndIndexes) {
  EXPECT_THAT(column(primary("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")),
              ElementsAre("_migrations", "action_response_parsers", "actions", "aliases", "apps",
                          "authentication_methods", "parameters", "settings", "shortcuts",
                          "sqlite_sequence"));
  // Indexes that SQLite makes on its own for UNIQUE or PRIMARY KEY constraints have a NULL sql
  // column. The filter drops them and leaves those made by CREATE INDEX.
  EXPECT_THAT(column(primary("SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
                             "ORDER BY name")),
              ElementsAre("actions_app_id_idx", "actions_vector_idx", "aliases_public_id_idx",
                          "apps_category_id_idx", "apps_directive_idx", "parameters_action_id_idx",
                          "parameters_key_idx", "shortcuts_public_id_idx"));
  EXPECT_THAT(column(query(cache_path(), "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")),
              ElementsAre("_migrations", "desktop_apps", "sqlite_sequence"));
  // Folds each column of the ledger table into one string: name, type, not-null flag, default, key
  // position. "version BIGINT 0 - 1" is thus a nullable column without a default that comes first
  // in the primary key. The coalesce is needed because joining a NULL with || would turn the whole
  // string into NULL.
  EXPECT_THAT(column(primary("SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                             "coalesce(dflt_value, '-') || ' ' || pk "
                             "FROM pragma_table_info('_migrations') ORDER BY cid")),
              ElementsAre("version BIGINT 0 - 1", "description TEXT 1 - 0",
                          "installed_on TIMESTAMP 1 CURRENT_TIMESTAMP 0", "success BOOLEAN 1 - 0",
                          "checksum BLOB 1 - 0", "execution_time BIGINT 1 - 0"));
}

TEST_F(SchemaTest, DefaultsFillWhatAnInsertLeavesOut) {
  ASSERT_TRUE(exec("INSERT INTO actions (vector, base_url, app_id) VALUES ('v', 'https://x', 1)"));
  // The timestamps may differ from now by 0.01 day, about 14 minutes. That leaves room for a slow
  // run but still catches a default written in a local time that is an hour or more away from UTC.
  EXPECT_EQ(primary("SELECT kind, is_primary, takes_parameters, takes_multiple_parameters, position, "
                    "format, description, "
                    "abs(julianday(created_at) - julianday('now')) < 0.01, "
                    "abs(julianday(updated_at) - julianday('now')) < 0.01 FROM actions")[0],
            (std::vector<std::string>{"get", "0", "0", "0", "0", "auto", "NULL", "1", "1"}));
  ASSERT_TRUE(exec("INSERT INTO parameters (key, flag, label, action_id) VALUES ('k', 'f', 'l', 1)"));
  EXPECT_EQ(primary("SELECT kind, required, is_primary, datatype, autofill FROM parameters")[0],
            (std::vector<std::string>{"query", "1", "0", "string", "0"}));
  ASSERT_TRUE(exec("INSERT INTO settings DEFAULT VALUES"));
  EXPECT_EQ(primary("SELECT id, autostart, search_engine, enabled_extensions FROM settings")[0],
            (std::vector<std::string>{"1", "1", "duckduckgo", "{}"}));
  ASSERT_TRUE(exec("INSERT INTO apps (title, directive) VALUES ('A', 'a')"));
  EXPECT_EQ(primary("SELECT accepted, live, global, featured, image_url FROM apps")[0],
            (std::vector<std::string>{"0", "0", "0", "0", "NULL"}));
  ASSERT_TRUE(exec("INSERT INTO authentication_methods (app_id, kind) VALUES (1, 'oauth')"));
  EXPECT_EQ(primary("SELECT custom_oauth_headers FROM authentication_methods")[0][0], "{}");
}

TEST_F(SchemaTest, ConstraintsRefuseWhatTheyShould) {
  // The rows run in order against the same database, and accepted ones set up later refusals:
  // category 7 is free for 'C' and taken for 'D'. Reordering or removing a row can change the
  // answers after it. An explicit NULL for position or format is refused because a default only
  // fills a column that the insert leaves out.
  const struct {
    const char* sql;
    bool accepted;
  } cases[] = {
      {"INSERT INTO actions (vector, base_url, app_id, position) VALUES ('v', 'u', 1, NULL)", false},
      {"INSERT INTO actions (vector, base_url, app_id, format) VALUES ('v', 'u', 1, NULL)", false},
      {"INSERT INTO apps (title, directive) VALUES ('A', 'same')", true},
      {"INSERT INTO apps (title, directive) VALUES ('B', 'same')", false},
      {"INSERT INTO apps (title, directive, category_id) VALUES ('C', 'c', 7)", true},
      {"INSERT INTO apps (title, directive, category_id) VALUES ('D', 'd', 7)", false},
      {"INSERT INTO apps (title, directive) VALUES ('E', 'e')", true},  // a second NULL category
      {"INSERT INTO shortcuts (public_id, title, kind, keys, platform, target, user_id) "
       "VALUES ('sht_1', 't', 'open_app', 'A', 'linux', 'x', 1)", true},
      {"INSERT INTO shortcuts (public_id, title, kind, keys, platform, target, user_id) "
       "VALUES ('sht_1', 'u', 'open_app', 'B', 'linux', 'y', 1)", false},
      {"INSERT INTO aliases (public_id, handle, command, user_id) VALUES ('als_1', 'h', 'c', 1)", true},
      {"INSERT INTO aliases (public_id, handle, command, user_id) VALUES ('als_1', 'i', 'd', 1)", false},
      {"INSERT INTO desktop_apps (path, title) VALUES (NULL, 't')", false},
  };
  for (const auto& c : cases) {
    // The target file is picked by searching the statement for desktop_apps, the one table used
    // here that lives in the cache file.
    const fs::path file = std::string(c.sql).find("desktop_apps") != std::string::npos ? cache_path()
                                                                                      : primary_path();
    EXPECT_EQ(try_exec(file, c.sql).ok(), c.accepted) << c.sql;
  }
  // Ids are never reused, even after a delete.
  ASSERT_TRUE(exec("DELETE FROM apps WHERE directive = 'e'; INSERT INTO apps (title, directive) VALUES ('F', 'f')"));
  // A, C and E took ids 1 to 3, and the refused inserts used none. With E deleted the highest id
  // left is 2, so a plain rowid would hand out 3 again; 4 shows that the sequence remembers the
  // deleted row.
  EXPECT_EQ(primary("SELECT max(id) FROM apps")[0][0], "4");
}

// Reverts part of the primary history with real rows in place, to show that dropping a column
// leaves the other values of its table intact.
TEST_F(SchemaTest, RevertingKeepsRowsOfTablesThatStay) {
  ASSERT_TRUE(exec("INSERT INTO apps (title, directive, image_url) VALUES ('Mail', 'mail', 'http://i')"));
  ASSERT_TRUE(exec("INSERT INTO action_response_parsers (action_id, title_expression) VALUES (1, 't')"));
  std::ostringstream out;
  // Everything from "add image urls to apps" on is reverted.
  Status s = revert_latest_migration("primary", 20240702102117, paths(), out);
  ASSERT_TRUE(s) << s.message();
  EXPECT_EQ(out.str(), "╠═══ Reverting database migrations...\n");
  EXPECT_EQ(primary("SELECT id, title, directive FROM apps")[0],
            (std::vector<std::string>{"1", "Mail", "mail"}));
  EXPECT_TRUE(primary("SELECT name FROM pragma_table_info('apps') WHERE name LIKE '%image_url'").empty());
  // Filtering on tbl_name instead of name also finds indexes that belong to the three tables, so a
  // leftover index would show up here.
  EXPECT_TRUE(primary("SELECT name FROM sqlite_schema WHERE tbl_name IN ('action_response_parsers', "
                      "'settings', 'authentication_methods')").empty());
  EXPECT_EQ(primary("SELECT count(*), max(version) FROM _migrations")[0],
            (std::vector<std::string>{"5", "20231201084849"}));
  // The cache file is another database and is left alone.
  EXPECT_EQ(query(cache_path(), "SELECT count(*) FROM _migrations")[0][0], "1");
}

}  // namespace
}  // namespace vormix::database
