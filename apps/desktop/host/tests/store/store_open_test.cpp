#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "store/read_store_bytes.hpp"
#include "store_fixture.hpp"

namespace velandro::testing {
namespace {

// A file that cannot be opened comes back as an empty string, so a caller comparing two reads must
// also check that the first one is not empty.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes a database file with another program's connection, as a newer build would have left it.
void make_database(const std::filesystem::path& file, const std::string& sql) {
  // ASSERT macros return only from this helper, which is why it is void; the calling test carries
  // on after a failure here.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // Closing the last connection to a WAL database copies the log into the main file, so the bytes
  // read afterwards hold the whole database.
  sqlite3_close(db);
}

std::int64_t pragma(Store& store, const std::string& name) {
  auto guard = store.state().lock();
  auto statement = (*guard)->db.statement("PRAGMA " + name);
  if (!statement || statement->step() != SQLITE_ROW) return -1;
  return statement->column_int(0);
}

TEST_F(StoreTest, SchemaIsCreatedExactlyAsStated) {
  // sqlite_master keeps the text of each CREATE statement, so a change of spacing fails here too.
  // The indexes SQLite makes itself for UNIQUE and for the text primary key have a NULL sql column
  // and are filtered out.
  EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE type IN ('table','index') AND sql "
                  "NOT NULL ORDER BY name"),
            (std::vector<std::string>{
                "CREATE INDEX by_file ON chunks(file,id)",
                "CREATE TABLE chunks(id INTEGER PRIMARY KEY,file INTEGER NOT NULL REFERENCES "
                "files(id) ON DELETE CASCADE,data BLOB NOT NULL)",
                "CREATE TABLE files(id INTEGER PRIMARY KEY,path TEXT UNIQUE NOT NULL,parent "
                "TEXT,name TEXT NOT NULL,kind INTEGER NOT NULL CHECK(kind IN (0,1,2)),data BLOB "
                "NOT NULL)",
                "CREATE INDEX files_by_parent ON files(parent,name)",
                "CREATE TABLE secrets(key TEXT PRIMARY KEY, encrypted BLOB NOT NULL)",
            }));
  // A new store holds one row, the root: empty path and name, NULL parent, kind 0 and an empty
  // blob. quote() turns the NULL into a word; joined bare with ||, it would make the whole result
  // NULL.
  EXPECT_EQ(query("SELECT quote(path)||quote(parent)||quote(name)||kind||quote(data) FROM files"),
            std::vector<std::string>{"''NULL''0X''"});
  EXPECT_EQ(query("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(pragma(*store_, "synchronous"), 2);  // FULL
  EXPECT_EQ(pragma(*store_, "foreign_keys"), 1);
  EXPECT_EQ(pragma(*store_, "secure_delete"), 1);
  EXPECT_EQ(pragma(*store_, "trusted_schema"), 0);
  EXPECT_EQ(pragma(*store_, "user_version"), 1);
  EXPECT_EQ(pragma(*store_, "busy_timeout"), 5000);
  EXPECT_GE(sqlite3_libversion_number(), 3031000);
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "velandro.sqlite3"));
}

TEST_F(StoreTest, ConnectionIsSetUpForTheStoresOwnLocking) {
  // Held to the end of the test, so the raw handle below is not used by a request at the same
  // time.
  auto guard = store_->state().lock();
  sqlite3* db = (*guard)->db.handle();
  // Extension loading stays off: load_extension() in SQL is refused.
  char* message = nullptr;
  EXPECT_NE(sqlite3_exec(db, "SELECT load_extension('nothing')", nullptr, nullptr, &message),
            SQLITE_OK);
  sqlite3_free(message);
  // The busy time-out is set: another writer holding the lock is waited for, not failed at once.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((folder_.path() / "velandro.sqlite3").c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once instead of at the first write, so the store's
  // connection has something to wait for.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 200);  // shortened here only to keep the test fast
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
  // The bound sits 50 ms under the time-out to leave room for timer precision; a refusal without
  // waiting would still come far too early.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  sqlite3_busy_timeout(db, kStoreBusyTimeoutMs);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(kStoreBusyTimeoutMs, 5000);
}

TEST(OpenStore, ReopeningKeepsEveryKindOfEntry) {
  TempFolder folder;
  FakeVolumeInfo volume;
  {
    auto store = open_store(folder.path());
    ASSERT_TRUE(store.ok());
    for (const auto& request :
         {req("directory", "docs/a"), write_text("docs/a/t", "head;"), append("docs/a/t", "p;"),
          write_bytes("docs/b", "AAECAw=="), append("docs/j", "only piece")}) {
      ASSERT_EQ(run_request(**store, volume, request), ok()) << request.dump();
    }
  }
  // The first store was destroyed at the end of the block above, so these answers come from what
  // it left on disk.
  auto store = open_store(folder.path());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(run_request(**store, volume, req("list", "docs")), ok({"a", "b", "j"}));
  EXPECT_EQ(run_request(**store, volume, req("readText", "docs/a/t")), ok("head;p;"));
  EXPECT_EQ(run_request(**store, volume, req("readText", "docs/j")), ok("only piece"));
  EXPECT_EQ(run_request(**store, volume, req("readBytes", "docs/b")), ok("AAECAw=="));
  EXPECT_EQ(pragma(**store, "user_version"), 1);
}

TEST(OpenStore, CreatesMissingAncestorsOfTheFolder) {
  TempFolder folder;
  auto nested = folder.path() / "x" / "y" / "com.velandro.desktop";
  auto store = open_store(nested);
  ASSERT_TRUE(store.ok());
  EXPECT_TRUE(std::filesystem::exists(nested / "velandro.sqlite3"));
}

TEST(OpenStore, ANewerDatabaseIsRefusedAndLeftByteIdentical) {
  for (const char* journal : {"DELETE", "WAL"}) {
    TempFolder folder;
    auto file = folder.path() / "velandro.sqlite3";
    // Version 2 is one above the version 1 that a newly opened store carries.
    make_database(file, std::string("PRAGMA journal_mode=") + journal +
                            "; CREATE TABLE files(x); INSERT INTO files VALUES (42); "
                            "PRAGMA user_version=2;");
    const std::string before = file_bytes(file);
    ASSERT_FALSE(before.empty());
    auto store = open_store(folder.path());
    ASSERT_FALSE(store.ok()) << journal;
    EXPECT_EQ(store.error(), HostError::storage);
    // Switching a DELETE database to WAL rewrites its header, so the version has to be checked
    // before the journal mode is set.
    EXPECT_EQ(file_bytes(file), before) << journal;
  }
}

TEST(OpenStore, AnOlderOrEmptyDatabaseIsBroughtUpToDate) {
  TempFolder folder;
  auto file = folder.path() / "velandro.sqlite3";
  // 0 is also what SQLite reports for a file whose user_version was never set.
  make_database(file, "CREATE TABLE unrelated(x); PRAGMA user_version=0;");
  auto store = open_store(folder.path());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(pragma(**store, "user_version"), 1);
  FakeVolumeInfo volume;
  EXPECT_EQ(run_request(**store, volume, req("exists", "")), ok(true));
}

TEST(OpenStore, FailuresAreStorage) {
  TempFolder folder;
  {
    // The folder's place is taken by a file.
    std::ofstream(folder.path() / "taken") << "x";
    auto store = open_store(folder.path() / "taken");
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error(), HostError::storage);
  }
  {
    // The database file is not a database.
    auto other = folder.path() / "garbage";
    std::filesystem::create_directories(other);
    // sqlite3_open does not read the file yet; the missing SQLite header shows up only when the
    // first statement needs a page.
    std::ofstream(other / "velandro.sqlite3") << std::string(4096, 'g');
    auto store = open_store(other);
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error(), HostError::storage);
  }
  {
    // A folder name that is not UTF-8.
    auto store = open_store(folder.path() / "bad\xff");
    // The byte 0xff never occurs in UTF-8, the encoding sqlite3_open expects for file names.
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error(), HostError::storage);
  }
}

}  // namespace
}  // namespace velandro::testing
