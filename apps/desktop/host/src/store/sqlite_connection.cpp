/*
 * Wraps a SQLite handle and its prepared statements so that failures come back as false or an
 * empty optional. A caller asks for a statement by its SQL text, binds values, steps it and reads
 * columns; when that use is destroyed the statement is ready for the next caller. Two live uses of
 * the same SQL text would share one statement and disturb each other.
 */
#include "store/sqlite_connection.hpp"

#include <utility>

namespace velandro {
namespace {

// SQLite binds a null pointer as SQL NULL, so an empty blob needs a real address.
const char kEmpty[1] = {0};

}  // namespace

// A moved-from use holds null and has nothing to release. The reset ends a read that stopped at
// its first row, and clearing the bindings drops pointers into the caller's memory.
StatementUse::~StatementUse() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool StatementUse::bind_int(int index, std::int64_t value) noexcept {
  return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

// Binding NULL for an empty text would break root lookups, since path=NULL matches no row.
bool StatementUse::bind_text(int index, std::string_view text) noexcept {
  const char* data = text.empty() ? kEmpty : text.data();
  return sqlite3_bind_text64(statement_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) ==
         SQLITE_OK;
}

bool StatementUse::bind_blob(int index, std::span<const std::uint8_t> bytes) noexcept {
  const void* data = bytes.empty() ? static_cast<const void*>(kEmpty) : bytes.data();
  return sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_STATIC) == SQLITE_OK;
}

bool StatementUse::bind_blob(int index, std::string_view bytes) noexcept {
  return bind_blob(index, std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

int StatementUse::step() noexcept { return sqlite3_step(statement_); }

bool StatementUse::run() noexcept {
  int code;
  while ((code = sqlite3_step(statement_)) == SQLITE_ROW) {
  }
  return code == SQLITE_DONE;
}

std::int64_t StatementUse::column_int(int index) noexcept {
  return sqlite3_column_int64(statement_, index);
}

std::string_view StatementUse::column_bytes(int index) noexcept {
  // The pointer is fetched before the size, so the size describes the same representation. SQLite
  // gives a null pointer for an empty blob, so it and SQL NULL both read as an empty view.
  const void* data = sqlite3_column_blob(statement_, index);
  int size = sqlite3_column_bytes(statement_, index);
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

std::optional<SqliteConnection> SqliteConnection::open(const std::string& file, int flags) {
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  SqliteConnection connection(db);  // owns the handle even when the open failed
  if (code != SQLITE_OK || db == nullptr) return std::nullopt;
  return std::optional<SqliteConnection>(std::move(connection));
}

// The whole SQL text is the cache key, so values belong in parameters; text built from values
// would add an entry for each one. A failed prepare is not cached and is tried again next time.
std::optional<StatementUse> SqliteConnection::statement(std::string_view sql) {
  auto it = statements_.find(std::string(sql));
  if (it == statements_.end()) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK ||
        raw == nullptr) {
      sqlite3_finalize(raw);
      return std::nullopt;
    }
    it = statements_.emplace(std::string(sql), std::unique_ptr<sqlite3_stmt, SqliteFinalizer>(raw))
             .first;
  }
  return StatementUse(it->second.get());
}

// Stops at the first statement that fails, which can leave a transaction from the same batch open
// for the caller to roll back.
bool SqliteConnection::exec(const char* sql) noexcept {
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteConnection::run(std::string_view sql) {
  auto use = statement(sql);
  return use && use->run();
}

// Goes straight to sqlite3_exec because the statement cache may allocate and throw, and this is
// called from a catch block.
void SqliteConnection::rollback_if_open() noexcept {
  if (in_transaction()) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace velandro
