#pragma once

#include <filesystem>
#include <memory>

#include "common/poisonable_mutex.hpp"
#include "common/result.hpp"
#include "store/sqlite_connection.hpp"

namespace velandro {

// What the store's one mutex guards: the application folder (for the free-space query) and the
// one connection. The secret vault uses the same connection under the same lock, and always
// takes its own lock first; the store never takes the vault's.
struct StoreState {
  std::filesystem::path folder;
  SqliteConnection db;
};

// The shared state of the local file tree. A failure inside a holder poisons the lock; from
// then on every request answers "storage".
class Store {
 public:
  Store(std::filesystem::path folder, SqliteConnection db)
      : state_(StoreState{std::move(folder), std::move(db)}) {}

  PoisonableMutex<StoreState>& state() noexcept { return state_; }

 private:
  PoisonableMutex<StoreState> state_;
};

inline constexpr const char* kStoreFileName = "velandro.sqlite3";
inline constexpr int kStoreBusyTimeoutMs = 5000;
inline constexpr int kStoreSchemaVersion = 1;

// Creates the application folder, opens velandro.sqlite3 in it and brings the schema up to
// date. A database of a newer schema version is refused before anything is written. Every
// failure is "storage".
Result<std::unique_ptr<Store>> open_store(const std::filesystem::path& app_folder);

// The schema statements, in the order they run as one batch.
std::string store_schema_batch();

}  // namespace velandro
