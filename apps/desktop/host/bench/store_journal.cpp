// Journal-like load through the store against the same statements on raw SQLite, in the same
// journal and synchronous modes: 10,000 appends of 200 bytes and 100 whole writes of 64 KiB.
// Target: the store takes at most 1.5 times as long as raw SQLite.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_folder.hpp"
#include "platform/statvfs_volume_info.hpp"
#include "store/execute_store_request.hpp"
#include "store/store.hpp"

namespace velandro::bench {
namespace {

constexpr int kAppends = 10'000;
constexpr int kWrites = 100;
constexpr double kTargetRatio = 1.5;

using Clock = std::chrono::steady_clock;

// Both payloads live for the whole program, so the raw side can bind them with SQLITE_STATIC,
// which makes SQLite read the caller's buffer in place.
const std::string kPiece(200, 'j');
const std::string kDocument(64 * 1024, 'd');

// For 7 this gives "rides/doc7.json"; run_raw relies on the prefix "rides/" being six characters
// long.
std::string document_path(int i) { return "rides/doc" + std::to_string(i) + ".json"; }

// Hands ok back unchanged, so a check can sit inside a condition and still report which step
// failed.
bool must(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "bench_store_journal: %s failed\n", what);
  return ok;
}

// Seconds for the whole load through execute_store_request, or a negative number on failure.
double run_store(const std::filesystem::path& folder) {
  auto store = open_store(folder);
  if (!must(store.ok(), "open_store")) return -1;
  StatvfsVolumeInfo volume;
  // The strings are taken by value, so copying the payload for each request counts towards the
  // store's time.
  auto run = [&](StoreOp op, std::string path, std::string second) {
    return execute_store_request(**store, StoreRequest{op, std::move(path), std::move(second)},
                                 volume)
        .ok();
  };
  // The folder and the empty journal are made before the clock starts, as run_raw does with its
  // two rows.
  if (!must(run(StoreOp::directory, "rides", ""), "directory") ||
      !must(run(StoreOp::write_text, "rides/journal", ""), "journal"))
    return -1;
  auto start = Clock::now();
  for (int i = 0; i < kAppends; ++i) {
    // must prints the message, then the comma operator drops its result and the function returns
    // -1.
    if (!run(StoreOp::append, "rides/journal", kPiece)) return must(false, "append"), -1;
  }
  for (int i = 0; i < kWrites; ++i) {
    if (!run(StoreOp::write_text, document_path(i), kDocument)) return must(false, "write"), -1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Finalizing a null statement does nothing, so one whose prepare failed or was never reached can
// still be destroyed.
struct RawStatement {
  sqlite3_stmt* statement = nullptr;
  ~RawStatement() { sqlite3_finalize(statement); }
};

// The result is taken before the reset, which readies the statement for its next run but keeps its
// bindings. A row or an error counts as failure.
bool step_done(sqlite3_stmt* statement) {
  bool done = sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_reset(statement);
  return done;
}

// The same statements and transactions on a plain connection in the same modes.
double run_raw(const std::filesystem::path& folder) {
  sqlite3* db = nullptr;
  if (!must(sqlite3_open((folder / "raw.sqlite3").c_str(), &db) == SQLITE_OK, "raw open"))
    return -1;
  // The append finds its file id by selecting the journal row with kind 1. Without that row the
  // SELECT would yield nothing, and the insert would still report done while storing no chunk.
  std::string setup = store_schema_batch() +
                      "INSERT INTO files(path,parent,name,kind,data) VALUES "
                      "('rides','','rides',0,x''),('rides/journal','rides','journal',1,x'');";
  // Stays negative unless every step succeeds, which is how main recognises a failed run.
  double seconds = -1;
  {
    // This block ends before sqlite3_close, so the statements are finalized first; sqlite3_close
    // refuses to close a connection that still has prepared statements.
    RawStatement begin, commit, append, write;
    // The order matters: the schema must exist before the INSERT statements can be prepared
    // against its tables.
    if (must(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
             "raw schema") &&
        sqlite3_prepare_v2(db, "BEGIN DEFERRED", -1, &begin.statement, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit.statement, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(
            db, "INSERT INTO chunks(file,data) SELECT id,?2 FROM files WHERE path=?1 AND kind=1",
            -1, &append.statement, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(
            db, "INSERT OR REPLACE INTO files(path,parent,name,kind,data) VALUES(?,?,?,?,?)", -1,
            &write.statement, nullptr) == SQLITE_OK) {
      auto start = Clock::now();
      bool ok = true;
      for (int i = 0; ok && i < kAppends; ++i) {
        sqlite3_bind_text(append.statement, 1, "rides/journal", -1, SQLITE_STATIC);
        sqlite3_bind_blob(append.statement, 2, kPiece.data(), static_cast<int>(kPiece.size()),
                          SQLITE_STATIC);
        // Each append is a transaction of its own, so the load pays for 10,000 commits rather than
        // one. The first failing step skips the rest and ends the loop.
        ok = step_done(begin.statement) && step_done(append.statement) &&
             step_done(commit.statement);
      }
      for (int i = 0; ok && i < kWrites; ++i) {
        // path and name are bound without a copy, so they must outlive the step at the end of this
        // iteration. For "rides/doc7.json" the name is "doc7.json".
        std::string path = document_path(i);
        std::string name = path.substr(6);
        sqlite3_bind_text(write.statement, 1, path.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(write.statement, 2, "rides", -1, SQLITE_STATIC);
        sqlite3_bind_text(write.statement, 3, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(write.statement, 4, 1);
        sqlite3_bind_blob(write.statement, 5, kDocument.data(), static_cast<int>(kDocument.size()),
                          SQLITE_STATIC);
        ok =
            step_done(begin.statement) && step_done(write.statement) && step_done(commit.statement);
      }
      if (must(ok, "raw load"))
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  sqlite3_close(db);
  return seconds;
}

}  // namespace
}  // namespace velandro::bench

int main() {
  using namespace velandro::bench;
  // fsync time on a shared disk varies from run to run: interleave rounds and compare the best
  // of each, so one slow round of either side does not decide the ratio.
  constexpr int kRounds = 3;
  double store = 0, raw = 0;
  std::printf("journal load (%d appends of %zu B, %d writes of %zu B), WAL + synchronous FULL\n",
              kAppends, kPiece.size(), kWrites, kDocument.size());
  for (int round = 0; round < kRounds; ++round) {
    BenchFolder store_folder("store-journal");
    BenchFolder raw_folder("raw-journal");
    double r = run_raw(raw_folder.path());
    double s = run_store(store_folder.path());
    if (s < 0 || r < 0) return 1;
    std::printf("  round %d: store %.3f s, raw SQLite %.3f s\n", round + 1, s, r);
    // The first round seeds the minimum; the initial 0 would otherwise win every comparison.
    store = round == 0 ? s : std::min(store, s);
    raw = round == 0 ? r : std::min(raw, r);
  }
  // With best times of 3.0 s for the store and 2.4 s for raw SQLite the ratio is 1.25, within the
  // target, and the exit code is 0. The two minima may come from different rounds.
  double ratio = store / raw;
  std::printf("  best: store %.3f s, raw SQLite %.3f s: ratio %.2f (target <= %.1f) %s\n", store,
              raw, ratio, kTargetRatio, ratio <= kTargetRatio ? "ok" : "OVER TARGET");
  return ratio <= kTargetRatio ? 0 : 1;
}
