#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velandro {

struct SqliteCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

// One use of a prepared statement; a given statement has one use at a time. Bound text and
// blobs are not copied, so they must outlive the use; the statement is reset and its bindings
// cleared when the use ends.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) noexcept : statement_(statement) {}
  StatementUse(StatementUse&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)) {}
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  StatementUse& operator=(StatementUse&&) = delete;
  ~StatementUse();

  bool bind_int(int index, std::int64_t value) noexcept;
  bool bind_text(int index, std::string_view text) noexcept;
  bool bind_blob(int index, std::span<const std::uint8_t> bytes) noexcept;
  bool bind_blob(int index, std::string_view bytes) noexcept;

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() noexcept;
  // Steps to the end; true when that ended in SQLITE_DONE.
  bool run() noexcept;

  std::int64_t column_int(int index) noexcept;
  // The column's bytes; valid until the next step or the end of the use.
  std::string_view column_bytes(int index) noexcept;

 private:
  sqlite3_stmt* statement_;
};

// One SQLite connection with its prepared statements kept for reuse. Not thread-safe: the
// owner serialises every use.
class SqliteConnection {
 public:
  // Opens the file with the given flags; nothing on failure.
  static std::optional<SqliteConnection> open(const std::string& file, int flags);

  sqlite3* handle() const noexcept { return db_.get(); }

  // The cached statement for this SQL text, ready to bind; nothing when it does not prepare.
  std::optional<StatementUse> statement(std::string_view sql);

  // Runs one or more statements that take no parameters.
  bool exec(const char* sql) noexcept;
  // Runs one statement without parameters through the statement cache (BEGIN, COMMIT).
  bool run(std::string_view sql);
  bool in_transaction() const noexcept { return sqlite3_get_autocommit(db_.get()) == 0; }
  // Rolls back when a transaction is open; the outcome does not matter to the caller.
  void rollback_if_open() noexcept;
  std::int64_t changes() const noexcept { return sqlite3_changes64(db_.get()); }

 private:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, SqliteCloser> db_;
  std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, SqliteFinalizer>> statements_;
};

}  // namespace velandro
