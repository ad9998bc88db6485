/*
 * Tells whether SQLite finds a file corrupt, and renames a database together with its journals to
 * a free name. The check opens the file read-only and carries the last SQLite result code to one
 * verdict at the end, so errors such as a lock do not count as damage. The two functions are
 * independent: moving a file does not check it first.
 */
#include "src/database/damaged_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vormix::database {

namespace {

bool is_damage(int rc) {
  // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
  // 0xff is 11, SQLITE_CORRUPT.
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool exists(const std::string& path) {
  struct stat info{};
  // lstat does not follow links, so a dangling symbolic link also counts as a name in use.
  return ::lstat(path.c_str(), &info) == 0;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

}  // namespace

bool is_damaged_database(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  bool damaged = false;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_stmt* check = nullptr;
    // Opening does not read the file's content, so a file that is not a database shows itself here
    // or at the first step.
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        if (!verdict || std::strcmp(verdict, "ok") != 0) damaged = true;
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(check);
  }
  damaged = damaged || is_damage(rc);
  // Runs after a failed open too, since SQLite usually hands out a handle even then; closing null
  // does nothing.
  sqlite3_close_v2(db);
  return damaged;
}

Result<std::string> move_aside(const std::string& path) {
  std::string target = path + ".broken-" + utc_now();
  // A second move within the same second gets "-2". A leftover journal also makes a name unusable,
  // because SQLite would pair it with the file moved there.
  for (int n = 2; exists(target) || exists(target + "-wal") || exists(target + "-journal"); ++n) {
    target = path + ".broken-" + utc_now() + "-" + std::to_string(n);
  }
  // The journals first: a fresh file must never meet the old one's journal.
  for (const char* journal : {"-wal", "-shm", "-journal"}) {
    const std::string from = path + journal;
    if (exists(from) && std::rename(from.c_str(), (target + journal).c_str()) != 0) {
      return Result<std::string>::failure("cannot move " + from + " aside: " + std::strerror(errno));
    }
  }
  // The database goes last, so a journal that cannot be moved leaves it at its own path.
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    return Result<std::string>::failure("cannot move " + path + " aside: " + std::strerror(errno));
  }
  return target;
}

}  // namespace vormix::database
