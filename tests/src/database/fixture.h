// Shared test fixture: a private temporary directory holding the data and
// cache roots, and small helpers to look into the database files with SQLite.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/result.h"
#include "src/database/mod.h"
#include "tests/support/temp_dir.h"

namespace vormix::database::testing {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Runs `sql` on the file at `path` and returns every row as text ("NULL" for null).
// The file must exist; it is never created here.
inline Rows query(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  Rows rows;
  // Without SQLITE_OPEN_CREATE a missing file is an error here instead of becoming a new empty
  // database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    // SQLite usually hands back a handle even when opening fails. It must be closed on this path
    // too, and only after its message has been read.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = sql.c_str();
  // Each prepare compiles one statement and moves tail past it, so "SELECT 1; SELECT 2" takes two
  // turns and the rows of both end up in the same list.
  while (tail && *tail) {
    if (sqlite3_prepare_v2(db, tail, -1, &stmt, &tail) != SQLITE_OK) {
      ADD_FAILURE() << "query failed: " << sql << ": " << sqlite3_errmsg(db);
      break;
    }
    // A successful prepare without a statement means that only blanks or a comment were left.
    if (!stmt) break;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // The pointer is valid only until the next step, so the text is copied at once. The copy
        // ends at the first zero byte; read a blob through hex() when all of its bytes matter.
        const auto* text = sqlite3_column_text(stmt, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(std::move(row));
    }
    // Rows read before the error are still returned, but the test is already marked as failed.
    if (rc != SQLITE_DONE) ADD_FAILURE() << "query failed: " << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  sqlite3_close(db);
  return rows;
}

// Runs statements: success, or SQLite's reason (for constraint checks).
inline platform::Status try_exec(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    platform::Status refused = platform::Status::failure("cannot open " + path.string() + ": " + sqlite3_errmsg(db));
    sqlite3_close(db);
    return refused;
  }
  char* message = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
  // The status must be built before sqlite3_free releases the message. On success the message
  // stays null, which sqlite3_free accepts.
  platform::Status done = ok ? platform::Status::success() : platform::Status::failure(message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
  return done;
}

// at() throws when a row is too short, so a wrong index fails the test instead of reading past the
// row.
inline std::vector<std::string> column(const Rows& rows, std::size_t i = 0) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.at(i));
  return out;
}

// "a\nb\n" and "a\nb" both give two lines, so a missing final line feed goes unnoticed here;
// compare the raw text where it matters.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own roots, so tests share no files. No database file exists after SetUp; a
// test makes what it needs.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<test_support::TempDir>("vormix-db");
    root_ = dir_->path();
    paths_ = std::make_unique<platform::PathService>(
        "com.vormix.app", platform::PathRoots{root_ / "data", root_ / "cache", root_ / "config"});
  }
  void TearDown() override {
    std::error_code ec;
    // Entries of a directory cannot be removed without write permission on it, so the owner's
    // rights come back first. The error code keeps a failure here from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    dir_.reset();
  }

  const platform::PathService& paths() const { return *paths_; }
  // Spelled out by hand rather than asked of the module, so tests can hold the module's own paths
  // against it.
  fs::path primary_path() const { return root_ / "data" / "com.vormix.app" / "database.sqlite"; }
  fs::path cache_path() const { return root_ / "cache" / "com.vormix.app" / "cache.sqlite"; }

  std::unique_ptr<test_support::TempDir> dir_;
  fs::path root_;
  std::unique_ptr<platform::PathService> paths_;
};

// A DatabaseTest whose two files are created and migrated before each test.
class MigratedDatabaseTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // Must come first: paths() dereferences a pointer that the base SetUp fills.
    DatabaseTest::SetUp();
    std::ostringstream out;
    Status s = init(paths(), out);
    ASSERT_TRUE(s) << s.message();
  }
};

}  // namespace vormix::database::testing
