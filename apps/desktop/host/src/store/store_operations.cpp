/*
 * Looks up, writes and renames entries as rows of the files table. The kind lookup checks the
 * path's form and underlies the other operations, which finish their checks before changing a row.
 * They open no transaction themselves: a rename takes two statements, so the caller's transaction
 * has to hold them together.
 */
#include "store/store_operations.hpp"

#include "store/store_limits.hpp"
#include "store/store_path.hpp"

namespace velandro {

Result<std::optional<StoreKind>> store_kind_of(SqliteConnection& db, std::string_view path) {
  if (!validate_store_path(path)) return HostError::invalid;
  auto statement = db.statement("SELECT kind FROM files WHERE path=?");
  if (!statement || !statement->bind_text(1, path)) return HostError::storage;
  switch (statement->step()) {
    case SQLITE_ROW: {
      std::int64_t kind = statement->column_int(0);
      // The range is checked before the cast, so a StoreKind made here is one of the three named
      // values.
      if (kind < 0 || kind > 2) return HostError::storage;
      return std::optional<StoreKind>(static_cast<StoreKind>(kind));
    }
    case SQLITE_DONE:
      return std::optional<StoreKind>();
    default:
      return HostError::storage;
  }
}

Status<> require_store_directory(SqliteConnection& db, std::string_view path) {
  auto kind = store_kind_of(db, path);
  if (!kind) return kind.error();
  // An empty optional differs from any kind, so an absent entry fails here just like a file.
  if (*kind != StoreKind::directory) return HostError::storage;
  return ok_status();
}

// The empty path is refused by the split, so the root cannot be overwritten. The parent must
// already be a directory; it is not created here.
Status<> write_store_file(SqliteConnection& db, std::string_view path, StoreKind kind,
                          std::string_view bytes) {
  auto parts = split_store_path(path);
  if (!parts) return parts.error();
  if (bytes.size() > kMaxStoreFileBytes) return HostError::invalid;
  auto existing = store_kind_of(db, path);
  if (!existing) return existing.error();
  if (*existing == StoreKind::directory) return HostError::invalid;
  if (auto parent = require_store_directory(db, parts->parent); !parent) return parent.error();

  // REPLACE deletes the old row with the same path before inserting, and the cascade then removes
  // its appended pieces. An UPDATE of the data would leave them attached to the new content.
  auto statement =
      db.statement("INSERT OR REPLACE INTO files(path,parent,name,kind,data) VALUES(?,?,?,?,?)");
  if (!statement || !statement->bind_text(1, path) || !statement->bind_text(2, parts->parent) ||
      !statement->bind_text(3, parts->name) || !statement->bind_int(4, static_cast<int>(kind)) ||
      !statement->bind_blob(5, bytes) || !statement->run())
    return HostError::storage;
  return ok_status();
}

Result<bool> move_store_file(SqliteConnection& db, std::string_view from, std::string_view to,
                             bool replace) {
  auto target = split_store_path(to);
  if (!target) return target.error();
  auto source = split_store_path(from);
  if (!source) return source.error();
  // The rename below does not touch the parent column, so both paths must share it: "a/x" to "a/y"
  // is allowed, "a/x" to "b/x" is not. Equal paths are refused because the DELETE would remove the
  // source itself.
  if (source->parent != target->parent || from == to) return HostError::invalid;

  auto from_kind = store_kind_of(db, from);
  if (!from_kind) return from_kind.error();
  auto to_kind = store_kind_of(db, to);
  if (!to_kind) return to_kind.error();
  if (*from_kind == StoreKind::directory) return HostError::invalid;
  if (*to_kind == StoreKind::directory) return HostError::invalid;
  // With replace off, an occupied target answers false whether or not the source exists.
  if (to_kind->has_value() && !replace) return false;
  if (!from_kind->has_value()) {
    if (!replace) return false;
    return HostError::storage;
  }

  // The target goes first because path is UNIQUE and the UPDATE would otherwise fail. If there is
  // no target, the DELETE matches nothing and still succeeds.
  auto drop = db.statement("DELETE FROM files WHERE path=?");
  if (!drop || !drop->bind_text(1, to) || !drop->run()) return HostError::storage;
  // The row keeps its id, so a text file's appended pieces follow it.
  auto rename = db.statement("UPDATE files SET path=?1, name=?2 WHERE path=?3");
  if (!rename || !rename->bind_text(1, to) || !rename->bind_text(2, target->name) ||
      !rename->bind_text(3, from) || !rename->run())
    return HostError::storage;
  return true;
}

}  // namespace velandro
