/*
 * Builds the migration lists of the primary and cache databases from SQL text compiled into the
 * program. Each version becomes an up entry followed by its down entry, and its checksums are
 * computed as it is added. The order within a list matters: the migrator applies up entries front
 * to back and undoes down entries back to front, so a script may alter a table that an earlier one
 * created. Each list is built on first use and shared from then on.
 */
#include "src/database/migrations.h"

namespace vormix::database {
namespace {

// Each version's up and down entries, next to each other.
void add(MigrationList& list, std::int64_t version, const char* description, const char* up,
         const char* down) {
  // Both entries carry the same version and description, and only the direction tells them apart.
  // The migrator stores and compares the checksum of the up entry alone, so a down text does not
  // affect whether an existing file is accepted.
  list.push_back(make_migration(version, description, Direction::Up, up));
  list.push_back(make_migration(version, description, Direction::Down, down));
}

// New versions go at the end, since nothing sorts the list. The numbers do not fit in 32 bits,
// which is why versions are std::int64_t everywhere.
MigrationList build_primary() {
  MigrationList list;
  // AUTOINCREMENT keeps SQLite from giving the id of a deleted row to a new one. The unique index
  // refuses a second shortcut with the same public_id. Dropping a table drops its indexes as well,
  // so the down script needs no DROP INDEX.
  add(list, 20231112174348, "add shortcuts",
      "CREATE TABLE shortcuts (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  public_id TEXT NOT NULL,\n"
      "  title TEXT NOT NULL,\n"
      "  kind TEXT NOT NULL,\n"
      "  keys TEXT NOT NULL,\n"
      "  platform TEXT NOT NULL,\n"
      "  target TEXT NOT NULL,\n"
      "  user_id INTEGER NOT NULL,\n"
      "  created_at NUMERIC DEFAULT CURRENT_TIMESTAMP,\n"
      "  updated_at NUMERIC DEFAULT CURRENT_TIMESTAMP\n"
      ");\n"
      "\n"
      "CREATE UNIQUE INDEX shortcuts_public_id_idx ON shortcuts (public_id);",
      "DROP TABLE shortcuts;");
  // A public_id is unique among aliases only; a shortcut may hold the same value, as each table
  // has its own index.
  add(list, 20231128074942, "create aliases table",
      "CREATE TABLE aliases (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  public_id TEXT NOT NULL,\n"
      "  handle TEXT NOT NULL,\n"
      "  command TEXT NOT NULL,\n"
      "  user_id INTEGER NOT NULL,\n"
      "  created_at NUMERIC DEFAULT CURRENT_TIMESTAMP,\n"
      "  updated_at NUMERIC DEFAULT CURRENT_TIMESTAMP\n"
      ");\n"
      "\n"
      "CREATE UNIQUE INDEX aliases_public_id_idx ON aliases (public_id);",
      "DROP TABLE aliases;");
  // SQLite has no separate boolean storage, so the flags are integers and FALSE is stored as 0.
  // Two apps cannot share a directive.
  add(list, 20231201082926, "create apps table",
      "CREATE TABLE apps (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  title TEXT NOT NULL,\n"
      "  description TEXT,\n"
      "  directive TEXT NOT NULL,\n"
      "  accepted INTEGER NOT NULL DEFAULT FALSE,\n"
      "  live INTEGER NOT NULL DEFAULT FALSE,\n"
      "  global INTEGER NOT NULL DEFAULT FALSE,\n"
      "  featured INTEGER NOT NULL DEFAULT FALSE,\n"
      "  website_link TEXT,\n"
      "  category_id INTEGER,\n"
      "  created_at NUMERIC DEFAULT CURRENT_TIMESTAMP,\n"
      "  updated_at NUMERIC DEFAULT CURRENT_TIMESTAMP\n"
      ");\n"
      "\n"
      "CREATE UNIQUE INDEX apps_directive_idx ON apps (directive);\n"
      "CREATE UNIQUE INDEX apps_category_id_idx ON apps (category_id);",
      "DROP TABLE apps;");
  // Neither index is unique, so actions may share a vector and an app may have several. app_id is
  // declared without a foreign key, so the database itself does not tie an action to an existing
  // app.
  add(list, 20231201083650, "create actions table",
      "CREATE TABLE actions (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  kind TEXT NOT NULL DEFAULT 'get',\n"
      "  vector TEXT NOT NULL,\n"
      "  description TEXT,\n"
      "  is_primary INTEGER NOT NULL DEFAULT FALSE,\n"
      "  takes_parameters INTEGER NOT NULL DEFAULT FALSE,\n"
      "  takes_multiple_parameters INTEGER NOT NULL DEFAULT FALSE,\n"
      "  base_url TEXT NOT NULL,\n"
      "  app_id INTEGER NOT NULL,\n"
      "  created_at NUMERIC DEFAULT CURRENT_TIMESTAMP,\n"
      "  updated_at NUMERIC DEFAULT CURRENT_TIMESTAMP\n"
      ");\n"
      "\n"
      "CREATE INDEX actions_vector_idx ON actions (vector);\n"
      "CREATE INDEX actions_app_id_idx ON actions (app_id);",
      "DROP TABLE actions;");
  // Here required defaults to TRUE, stored as 1, while is_primary defaults to 0. The index on key
  // is not unique, so different actions can use the same key.
  add(list, 20231201084849, "create parameters table",
      "CREATE TABLE parameters (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  kind TEXT NOT NULL DEFAULT 'query',\n"
      "  key TEXT NOT NULL,\n"
      "  flag TEXT NOT NULL,\n"
      "  label TEXT NOT NULL,\n"
      "  description TEXT,\n"
      "  default_argument TEXT,\n"
      "  required INTEGER NOT NULL DEFAULT TRUE,\n"
      "  is_primary INTEGER NOT NULL DEFAULT FALSE,\n"
      "  action_id INTEGER NOT NULL,\n"
      "  created_at NUMERIC DEFAULT CURRENT_TIMESTAMP,\n"
      "  updated_at NUMERIC DEFAULT CURRENT_TIMESTAMP\n"
      ");\n"
      "\n"
      "CREATE INDEX parameters_key_idx ON parameters (key);\n"
      "CREATE INDEX parameters_action_id_idx ON parameters (action_id);",
      "DROP TABLE parameters;");
  // ALTER TABLE adds one column at a time, hence two statements; the migrator runs them in one
  // transaction, so both columns appear or neither does. From this version on the scripts end in a
  // newline, while the earlier ones end at the last semicolon. The checksum covers that byte, so
  // the endings of the up texts must not be made uniform.
  add(list, 20240702102118, "add image urls to apps",
      "ALTER TABLE apps ADD COLUMN image_url TEXT;\n"
      "ALTER TABLE apps ADD COLUMN direct_image_url TEXT;\n",
      "ALTER TABLE apps DROP COLUMN image_url;\n"
      "ALTER TABLE apps DROP COLUMN direct_image_url;\n");
  // Lines 4 and 5 of this script are indented with a tab, not two blanks:
  // the stored checksums depend on it.
  add(list, 20240713072804, "create settings table",
      "CREATE TABLE settings (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  autostart BOOLEAN NOT NULL DEFAULT TRUE,\n"
      "\tsearch_engine TEXT NOT NULL DEFAULT 'duckduckgo',\n"
      "\tenabled_extensions JSON NOT NULL DEFAULT '{}'\n"
      ");\n",
      "DROP TABLE settings;\n");
  // SQLite does not enforce JSON as a column type: the default '{}' is stored as plain text, and
  // text that is not valid JSON would be accepted too.
  add(list, 20240827073533, "create authentication methods table",
      "CREATE TABLE authentication_methods (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  app_id INTEGER NOT NULL,\n"
      "  kind TEXT NOT NULL,\n"
      "  token_name TEXT,\n"
      "  custom_oauth_headers JSON NOT NULL DEFAULT '{}'\n"
      ");\n",
      "DROP TABLE authentication_methods;\n");
  // SQLite adds a NOT NULL column only with a default that is not null. Parameters stored before
  // this version then read 'string'.
  add(list, 20240828063448, "add datatype to parameter",
      "ALTER TABLE parameters ADD COLUMN datatype TEXT NOT NULL DEFAULT 'string';\n",
      "ALTER TABLE parameters DROP COLUMN datatype;\n");
  // Existing actions all start at position 0, so they tie until positions are written.
  add(list, 20240830045941, "add position to actions",
      "ALTER TABLE actions ADD COLUMN position INTEGER NOT NULL DEFAULT 0;\n",
      "ALTER TABLE actions DROP COLUMN position;\n");
  // The down script can drop the column because no index uses it; SQLite refuses to drop an
  // indexed column.
  add(list, 20240831171908, "add autofill to parameters",
      "ALTER TABLE parameters ADD COLUMN autofill INTEGER NOT NULL DEFAULT 0;\n",
      "ALTER TABLE parameters DROP COLUMN autofill;\n");
  // Among the expressions only title_expression is required. action_id is neither unique nor
  // indexed, so an action may have several parsers, and finding them by action scans the table.
  add(list, 20240923080545, "create action response parser table",
      "CREATE TABLE action_response_parsers (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  action_id INTEGER NOT NULL,\n"
      "  collection_expression TEXT,\n"
      "  title_expression TEXT NOT NULL,\n"
      "  subtitle_expression TEXT,\n"
      "  metadata_url_expression TEXT\n"
      ");\n",
      "DROP TABLE action_response_parsers;\n");
  // The default is written "auto" with double quotes; SQLite reads it as the
  // text 'auto'. The stored checksums depend on the double quotes.
  add(list, 20240923121053, "add format to action",
      "ALTER TABLE actions ADD COLUMN format TEXT NOT NULL DEFAULT \"auto\";\n",
      "ALTER TABLE actions DROP COLUMN format;\n");
  return list;
}

// The cache file has a ledger of its own, so this version is compared only with this list, and its
// place among the primary versions has no effect.
MigrationList build_cache() {
  MigrationList list;
  add(list, 20240917102102, "create cached desktop apps table",
      "CREATE TABLE desktop_apps (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  path TEXT NOT NULL,\n"
      "  title TEXT NOT NULL\n"
      ");\n",
      "DROP TABLE desktop_apps;\n");
  return list;
}

}  // namespace

// The local static is initialised once even if several threads call at the same time, and the
// reference stays valid until the program exits.
const MigrationList& primary_migrations() {
  static const MigrationList list = build_primary();
  return list;
}

const MigrationList& cache_migrations() {
  static const MigrationList list = build_cache();
  return list;
}

// The list must match the file. Once a file has versions applied, the other database's list lacks
// them, and the migrator stops with MissingMigration before running any script.
const MigrationList& migrations_for(const std::string& name) {
  return name == "cache" ? cache_migrations() : primary_migrations();
}

}  // namespace vormix::database
