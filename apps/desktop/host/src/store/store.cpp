/*
 * Opens the database file and hands over a Store only once its settings and tables are in place.
 * The stored schema version is read before the schema batch runs, since the batch writes its own
 * version number. The batch runs on each open, so its statements have to tolerate a database that
 * already has them.
 */
#include "store/store.hpp"

#include <array>
#include <string_view>
#include <system_error>

#include "common/utf8.hpp"

namespace velandro {
namespace {

constexpr std::array<std::string_view, 14> kSchemaStatements = {
    "PRAGMA journal_mode=WAL;",
    "PRAGMA synchronous=FULL;",
    "PRAGMA foreign_keys=ON;",
    "PRAGMA secure_delete=ON;",
    "PRAGMA trusted_schema=OFF;",
    "BEGIN IMMEDIATE;",
    "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY,path TEXT UNIQUE NOT NULL,parent "
    "TEXT,name TEXT NOT NULL,kind INTEGER NOT NULL CHECK(kind IN (0,1,2)),data BLOB NOT NULL);",
    "CREATE INDEX IF NOT EXISTS files_by_parent ON files(parent,name);",
    "CREATE TABLE IF NOT EXISTS chunks(id INTEGER PRIMARY KEY,file INTEGER NOT NULL REFERENCES "
    "files(id) ON DELETE CASCADE,data BLOB NOT NULL);",
    "CREATE INDEX IF NOT EXISTS by_file ON chunks(file,id);",
    "CREATE TABLE IF NOT EXISTS secrets(key TEXT PRIMARY KEY, encrypted BLOB NOT NULL);",
    "INSERT OR IGNORE INTO files(path,parent,name,kind,data) VALUES ('',NULL,'',0,x'');",
    "PRAGMA user_version=1;",
    "COMMIT;",
};

// trusted_schema exists from this release on; older libraries ignore the pragma silently.
constexpr int kMinSqliteVersion = 3031000;

std::optional<std::int64_t> read_pragma(SqliteConnection& db, std::string_view sql) {
  auto statement = db.statement(sql);
  if (!statement || statement->step() != SQLITE_ROW) return std::nullopt;
  return statement->column_int(0);
}

}  // namespace

std::string store_schema_batch() {
  std::string batch;
  for (std::string_view statement : kSchemaStatements) {
    batch.append(statement);
    batch.push_back('\n');
  }
  return batch;
}

Result<std::unique_ptr<Store>> open_store(const std::filesystem::path& app_folder) {
  if (sqlite3_libversion_number() < kMinSqliteVersion) return HostError::storage;
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(app_folder, error);
  if (error) return HostError::storage;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) return HostError::storage;
  // An absolute name never reads as a "file:" URI, so the URI flag cannot reinterpret it.
  std::string file = (folder / kStoreFileName).string();
  if (!is_valid_utf8(file)) return HostError::storage;

  // NOMUTEX turns off SQLite's own locking of the connection, so the Store's mutex is what keeps
  // threads apart.
  auto db = SqliteConnection::open(
      file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!db) return HostError::storage;
  // Lets a statement wait up to 5 seconds for another connection's lock; it is set before the
  // first query so that one waits too.
  if (sqlite3_busy_timeout(db->handle(), kStoreBusyTimeoutMs) != SQLITE_OK)
    return HostError::storage;

  // A new file reads as 0 and passes, as does 1; a 2 is refused before the batch could overwrite
  // it.
  auto version = read_pragma(*db, "PRAGMA user_version");
  if (!version || *version > kStoreSchemaVersion) return HostError::storage;

  if (!db->exec(store_schema_batch().c_str())) {
    db->rollback_if_open();
    return HostError::storage;
  }
  if (read_pragma(*db, "PRAGMA trusted_schema") != 0) return HostError::storage;
  return std::make_unique<Store>(std::move(folder), std::move(*db));
}

}  // namespace velandro
