/*
 * Reads one binary file's row as raw bytes, without the base64 step, for callers inside the host.
 */
#include "store/read_store_bytes.hpp"

#include "store/store_path.hpp"

namespace velandro {

Result<std::vector<std::uint8_t>> read_store_bytes(Store& store, std::string_view path) {
  auto guard = store.state().lock();
  if (!guard) return HostError::storage;
  try {
    if (!validate_store_path(path)) return HostError::invalid;
    auto file = (*guard)->db.statement("SELECT data FROM files WHERE path=? AND kind=2");
    if (!file || !file->bind_text(1, path) || file->step() != SQLITE_ROW) return HostError::storage;
    std::string_view bytes = file->column_bytes(0);
    // The copy is needed because the view dies with the statement use on return.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  } catch (...) {
    guard->poison();
    return HostError::storage;
  }
}

}  // namespace velandro
