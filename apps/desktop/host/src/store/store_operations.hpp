#pragma once

#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "store/sqlite_connection.hpp"

namespace velandro {

enum class StoreKind : int { directory = 0, text = 1, binary = 2 };

// Steps shared by the requests, each over the open connection inside the request's
// transaction. "invalid" is a rule the caller could have checked; "storage" is decided by the
// database.

// The entry's kind, or nothing when it is absent.
Result<std::optional<StoreKind>> store_kind_of(SqliteConnection& db, std::string_view path);

// Success only for an existing directory.
Status<> require_store_directory(SqliteConnection& db, std::string_view path);

// Writes a whole file, replacing a file of either kind (and a text file's appended pieces).
Status<> write_store_file(SqliteConnection& db, std::string_view path, StoreKind kind,
                          std::string_view bytes);

// Renames a file within its directory. Answers false when nothing moved because replace is off
// and the target exists, or the source is absent.
Result<bool> move_store_file(SqliteConnection& db, std::string_view from, std::string_view to,
                             bool replace);

}  // namespace velandro
