/*
 * Runs one parsed request against a file tree kept as SQLite rows. The request takes the store's
 * lock, then a transaction, then a switch that picks the handler for its operation. Handlers
 * answer JSON or an error, and an error rolls back whatever they had written, so they can return
 * early between steps. A text file may lie in two places, its own row and later rows in chunks,
 * while a binary file lies wholly in its row.
 */
#include "store/execute_store_request.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "store/store_limits.hpp"
#include "store/store_operations.hpp"
#include "store/store_path.hpp"

namespace velandro {
namespace {

using Outcome = Result<nlohmann::json>;

// Works from the top down, so a parent row exists before its child. For "a/b" it inserts "a" with
// parent "" and then "b" with parent "a". The empty path, which is the root, skips the loop and
// answers null.
Outcome make_directories(SqliteConnection& db, std::string_view path) {
  if (!validate_store_path(path)) return HostError::invalid;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    std::string_view prefix = path.substr(0, end);
    // The - 1 drops the slash: in the second round of "a/b" start is 2, so the parent is the first
    // 1 character, "a".
    std::string_view parent = start == 0 ? std::string_view() : path.substr(0, start - 1);
    std::string_view name = path.substr(start, end - start);
    auto insert = db.statement(
        "INSERT OR IGNORE INTO files(path,parent,name,kind,data) VALUES (?1,?2,?3,0,x'')");
    if (!insert || !insert->bind_text(1, prefix) || !insert->bind_text(2, parent) ||
        !insert->bind_text(3, name) || !insert->run())
      return HostError::storage;
    // OR IGNORE also passes over a file that already has this path, so the kind is read back. A
    // file in the way fails the request, and the rollback removes the directories inserted above
    // it.
    auto kind = store_kind_of(db, prefix);
    if (!kind) return kind.error();
    if (*kind != StoreKind::directory) return HostError::storage;
    start = end + 1;
  }
  return nlohmann::json(nullptr);
}

// The root's own row has a NULL parent, so listing "" does not return the root itself. Names
// compare byte by byte, which puts "B" before "a".
Outcome list_directory(SqliteConnection& db, std::string_view path) {
  if (auto directory = require_store_directory(db, path); !directory) return directory.error();
  auto select = db.statement("SELECT name FROM files WHERE parent=? ORDER BY name");
  if (!select || !select->bind_text(1, path)) return HostError::storage;
  nlohmann::json names = nlohmann::json::array();
  int code;
  while ((code = select->step()) == SQLITE_ROW) {
    std::string_view name = select->column_bytes(0);
    if (!is_valid_utf8(name)) return HostError::storage;
    names.push_back(std::string(name));
  }
  // The loop also ends on an error code; without this test a listing cut short would pass for a
  // complete one.
  if (code != SQLITE_DONE) return HostError::storage;
  return names;
}

// Directories count as well as files, and a malformed path is an error rather than false.
Outcome entry_exists(SqliteConnection& db, std::string_view path) {
  auto kind = store_kind_of(db, path);
  if (!kind) return kind.error();
  return nlohmann::json(kind->has_value());
}

// Joins the row's own data with its appended pieces in id order: a row holding "ab" with pieces
// "c" and "d" reads as "abcd". A directory, a binary file and an absent path all give "storage".
Outcome read_text(SqliteConnection& db, std::string_view path) {
  if (!validate_store_path(path)) return HostError::invalid;
  auto file = db.statement("SELECT id,data FROM files WHERE path=? AND kind=1");
  if (!file || !file->bind_text(1, path) || file->step() != SQLITE_ROW) return HostError::storage;
  std::int64_t id = file->column_int(0);
  std::string text(file->column_bytes(1));
  auto pieces = db.statement("SELECT data FROM chunks WHERE file=? ORDER BY id");
  if (!pieces || !pieces->bind_int(1, id)) return HostError::storage;
  int code;
  while ((code = pieces->step()) == SQLITE_ROW) text.append(pieces->column_bytes(0));
  // UTF-8 is checked on the joined text, because a character may be split between two pieces.
  if (code != SQLITE_DONE || !is_valid_utf8(text)) return HostError::storage;
  return nlohmann::json(std::move(text));
}

// JSON strings cannot carry arbitrary bytes, hence the base64. The view stays valid while it is
// encoded because the statement is neither stepped nor released before the return.
Outcome read_bytes(SqliteConnection& db, std::string_view path) {
  if (!validate_store_path(path)) return HostError::invalid;
  auto file = db.statement("SELECT data FROM files WHERE path=? AND kind=2");
  if (!file || !file->bind_text(1, path) || file->step() != SQLITE_ROW) return HostError::storage;
  std::string_view bytes = file->column_bytes(0);
  return nlohmann::json(base64_encode(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

Outcome write_text(SqliteConnection& db, std::string_view path, std::string_view text) {
  if (auto written = write_store_file(db, path, StoreKind::text, text); !written)
    return written.error();
  return nlohmann::json(nullptr);
}

// The length is checked before decoding, so an oversized text costs no decoding memory. The limits
// agree: 33,554,432 characters decode to at most 25,165,824 bytes, the bound write_store_file
// applies.
Outcome write_bytes(SqliteConnection& db, std::string_view path, std::string_view text) {
  if (text.size() > kMaxStoreBase64Chars) return HostError::invalid;
  auto bytes = base64_decode_strict(text);
  if (!bytes) return HostError::invalid;
  std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto written = write_store_file(db, path, StoreKind::binary, view); !written)
    return written.error();
  return nlohmann::json(nullptr);
}

// Adds a row to chunks instead of rewriting the file, so the cost follows the piece and not the
// file. An absent file is first created empty, which needs an existing parent directory.
Outcome append_text(SqliteConnection& db, std::string_view path, std::string_view text) {
  if (text.size() > kMaxStoreAppendBytes) return HostError::invalid;
  auto kind = store_kind_of(db, path);
  if (!kind) return kind.error();
  if (!kind->has_value()) {
    if (auto created = write_store_file(db, path, StoreKind::text, {}); !created)
      return created.error();
  }
  // The SELECT supplies the file's id. When no text file matches, it inserts no row yet still runs
  // without error, so the row count has to be checked afterwards.
  auto insert = db.statement(
      "INSERT INTO chunks(file,data) SELECT id,?2 FROM files WHERE path=?1 AND kind=1");
  if (!insert || !insert->bind_text(1, path) || !insert->bind_blob(2, text) || !insert->run())
    return HostError::storage;
  if (db.changes() != 1) return HostError::storage;  // a directory or a binary file
  return nlohmann::json(nullptr);
}

// With replace on, a move either happens or is an error, so null is enough. With replace off, the
// boolean tells the caller whether the file moved.
Outcome move_file(SqliteConnection& db, std::string_view from, std::string_view to, bool replace) {
  auto moved = move_store_file(db, from, to, replace);
  if (!moved) return moved.error();
  if (replace) return nlohmann::json(nullptr);
  return nlohmann::json(*moved);
}

// split_store_path refuses the empty path, so the root row cannot be removed. Removing an absent
// path succeeds and answers null.
Outcome remove_entry(SqliteConnection& db, std::string_view path) {
  // Paths hold no GLOB metacharacters, so the pattern matches exactly the entries below.
  if (auto parts = split_store_path(path); !parts) return parts.error();
  // The star also crosses slashes: "a/b" takes "a/b/c" and "a/b/c/d" with it but leaves "a/bc".
  // Appended pieces go through the foreign key's cascade.
  auto drop = db.statement("DELETE FROM files WHERE path=?1 OR path GLOB (?1||'/*')");
  if (!drop || !drop->bind_text(1, path) || !drop->run()) return HostError::storage;
  return nlohmann::json(nullptr);
}

// The volume is asked about the application folder, so a path has no meaning here and must be
// empty.
Outcome free_capacity(const StoreState& state, std::string_view path, VolumeInfo& volume) {
  if (!path.empty()) return HostError::invalid;
  auto available = volume.free_bytes(state.folder);
  if (!available) return HostError::storage;
  return nlohmann::json(std::min(*available, kMaxStoreCapacity));
}

// The request's second field is text, base64 or a target path, depending on the operation. The
// return after the switch catches a value outside the enumeration.
Outcome run_variant(StoreState& state, const StoreRequest& request, VolumeInfo& volume) {
  SqliteConnection& db = state.db;
  switch (request.op) {
    case StoreOp::directory:
      return make_directories(db, request.path);
    case StoreOp::list:
      return list_directory(db, request.path);
    case StoreOp::exists:
      return entry_exists(db, request.path);
    case StoreOp::read_text:
      return read_text(db, request.path);
    case StoreOp::read_bytes:
      return read_bytes(db, request.path);
    case StoreOp::write_text:
      return write_text(db, request.path, request.second);
    case StoreOp::write_bytes:
      return write_bytes(db, request.path, request.second);
    case StoreOp::append:
      return append_text(db, request.path, request.second);
    case StoreOp::move:
      return move_file(db, request.path, request.second, true);
    case StoreOp::move_if_absent:
      return move_file(db, request.path, request.second, false);
    case StoreOp::remove:
      return remove_entry(db, request.path);
    case StoreOp::capacity:
      return free_capacity(state, request.path, volume);
  }
  return HostError::invalid;
}

// A deferred BEGIN takes no database lock until a statement needs one, so requests that only read
// do not hold the write lock.
Outcome run_transaction(StoreState& state, const StoreRequest& request, VolumeInfo& volume) {
  SqliteConnection& db = state.db;
  if (!db.run("BEGIN DEFERRED")) return HostError::storage;
  Outcome answer = run_variant(state, request, volume);
  if (!answer) {
    db.rollback_if_open();
    return answer;
  }
  bool committed = db.run("COMMIT");
  // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail. After a
  // successful one this does nothing.
  db.rollback_if_open();
  if (!committed) return HostError::storage;
  return answer;
}

}  // namespace

Result<nlohmann::json> execute_store_request(Store& store, const StoreRequest& request,
                                             VolumeInfo& volume) {
  // The guard lives until the function returns, so the commit or rollback is over before another
  // holder can use the connection.
  auto guard = store.state().lock();
  if (!guard) return HostError::storage;
  // A throw unwinds the handlers' statement uses first, which resets them, so the rollback in the
  // catch block runs with none of them active.
  try {
    return run_transaction(**guard, request, volume);
  } catch (...) {
    // Whatever the request left half done is undone, and nothing runs on this state again.
    guard->poison();
    (*guard)->db.rollback_if_open();
    return HostError::storage;
  }
}

}  // namespace velandro
