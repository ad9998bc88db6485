/*
 * Maps a database name to its SQLite file, creates that file when it is missing, opens it and runs
 * migrations on it. `init` drives the start-up sequence for the primary database and then the
 * cache: look for the file, create it empty if needed, then migrate it through `run_migrations`.
 * Creating and opening both take their path through `checked_path`, so a directory that is not
 * UTF-8 ends in an error text before any file is touched. Each migration operation opens its own
 * connection and turns a migrator error into a `Status` that names the database by its label.
 */
#include "src/database/mod.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/ustring.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "src/database/migrations.h"
#include "src/database/migrator.h"

namespace vormix::database {
namespace {

bool is_cache(const std::string& name) { return name == kCache; }

// How messages name the database: by what the name selects, not its spelling.
const char* label(const std::string& name) { return is_cache(name) ? "cache" : "primary"; }

// One line per write, flushed, so lines of concurrent commands never mix and
// stand in order with whatever else the process prints.
void print_line(std::ostream& out, const std::string& text) { out << (text + "\n") << std::flush; }

// ICU takes lengths as `int32_t`, so a longer text is refused before the cast below could wrap.
bool is_valid_utf8(const std::string& text) {
  // Measuring the UTF-16 length checks every sequence without converting.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  // With no output buffer, valid text ends in a buffer overflow status because nothing could be
  // written, and an empty text in the "not terminated" warning. Both mean that decoding succeeded.
  // A malformed sequence gives another status and so returns false.
  return status == U_ZERO_ERROR || status == U_BUFFER_OVERFLOW_ERROR ||
         status == U_STRING_NOT_TERMINATED_WARNING;
}

// The path as the operations use it; the directory must be valid UTF-8 text.
Result<std::string> checked_path(const std::string& name, const platform::PathService& paths) {
  std::string path = get_database_path(name, paths);
  if (!is_valid_utf8(path)) {
    return Result<std::string>::failure("the " + std::string(label(name)) +
                                        " database directory is not valid UTF-8 text");
  }
  return path;
}

std::string os_error(int code) { return std::generic_category().message(code); }

}  // namespace

// Joins with a plain "/" rather than the path operator, so an empty directory gives
// "/database.sqlite" instead of a relative name that would depend on the working directory. For
// example, "cache" with the cache directory "/c" gives "/c/cache.sqlite".
std::string get_database_path(const std::string& name, const platform::PathService& paths) {
  const std::filesystem::path dir = is_cache(name) ? paths.app_cache_dir() : paths.app_data_dir();
  const std::string stem = is_cache(name) ? "cache" : "database";
  return dir.native() + "/" + stem + ".sqlite";
}

bool database_file_exists(const std::string& name, const platform::PathService& paths,
                          std::ostream& out) {
  const std::string path = get_database_path(name, paths);
  print_line(out, "╠═══ Expected @ " + path);
  struct stat info{};
  // A failed lookup of any kind counts as missing, a directory that may not be searched included.
  // The creation step that follows in `init` then reports the actual reason.
  return ::stat(path.c_str(), &info) == 0;
}

Status create_database_file(const std::string& name, const platform::PathService& paths,
                            std::ostream& out) {
  Result<std::string> checked = checked_path(name, paths);
  if (!checked) return checked.status();
  const std::string& path = checked.value();
  // The path always contains a "/", so `rfind` finds one: "/c/cache.sqlite" gives "/c". For a file
  // directly under the root the parent is empty, and there is no directory to make.
  const std::string parent = path.substr(0, path.rfind('/'));

  struct stat info{};
  if (!parent.empty() && ::stat(parent.c_str(), &info) != 0) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);  // 0777 before the umask (077 here)
    // A directory that another process made after the check above sets no error here, so two first
    // starts at once can both go on.
    if (ec) {
      return Status::failure("cannot create the directory " + parent + " for the " +
                             label(name) + " database: " + ec.message());
    }
  }

  print_line(out, "╠═══ Creating missing database");

  // No O_TRUNC: should a file have appeared since the existence check (a
  // second process), it is kept as it is rather than cut to nothing.
  // The user's alone; SQLite gives its journals the same mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved at once, because building the message allocates memory and may change `errno`.
    const int code = errno;
    return Status::failure("cannot create the " + std::string(label(name)) + " database file " +
                           path + ": " + os_error(code));
  }
  ::close(fd);
  // The descriptor served only to create the file; SQLite opens it by path later.
  return Status::success();
}

Result<Connection> establish_connection(const std::string& name,
                                        const platform::PathService& paths) {
  Result<std::string> checked = checked_path(name, paths);
  if (!checked) return Result<Connection>::failure(checked.message());
  const std::string address = "sqlite://" + checked.value();
  Result<Connection> conn = Connection::open(checked.value());
  if (!conn) {
    return Result<Connection>::failure("cannot open the " + std::string(label(name)) +
                                       " database " + address + ": " + conn.message());
  }
  return conn;
}

// Stops at the first failure, so a primary database that cannot be migrated leaves the cache
// untouched, while a cache failure leaves the primary already migrated. "COMPLETE" is printed only
// when both succeeded.
Status init(const platform::PathService& paths, std::ostream& out) {
  print_line(out, "╠═ DATABASE");
  for (const std::string name : {kPrimary, kCache}) {
    std::string upper = name;
    // `std::toupper` is undefined for negative values, hence the cast through `unsigned char`.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    print_line(out, "╠══ " + upper);
    if (!database_file_exists(name, paths, out)) {
      if (Status made = create_database_file(name, paths, out); !made) {
        return made;
      }
    }
    // Runs for existing files too, since an older file may lack newer migrations. It must come
    // after the creation step, because opening does not create a file.
    if (Status migrated = run_migrations(name, paths, out); !migrated) {
      return migrated;
    }
  }
  print_line(out, "╠═ COMPLETE");
  return Status::success();
}

Status run_migrations(const std::string& name, const platform::PathService& paths,
                      std::ostream& out) {
  print_line(out, "╠═══ Running migrations...");
  Result<Connection> conn = establish_connection(name, paths);
  if (!conn) return conn.status();
  // The migrator returns an empty optional on success, so a value here means failure.
  if (auto error = run_migration_list(migrations_for(name), conn.value())) {
    return Status::failure("cannot migrate the " + std::string(label(name)) +
                           " database: " + error->message());
  }
  return Status::success();  // the connection closes here
}

Status revert_latest_migration(const std::string& name, std::optional<std::int64_t> target,
                               const platform::PathService& paths, std::ostream& out) {
  print_line(out, "╠═══ Reverting database migrations...");
  Result<Connection> conn = establish_connection(name, paths);
  if (!conn) return conn.status();
  // The target version itself stays applied; only versions above it are undone. Without a target,
  // -1 lies below every version, so all applied migrations go, not just the newest.
  if (auto error = undo_migration_list(migrations_for(name), conn.value(), target.value_or(-1))) {
    return Status::failure("cannot revert the " + std::string(label(name)) +
                           " database: " + error->message());
  }
  return Status::success();
}

}  // namespace vormix::database
