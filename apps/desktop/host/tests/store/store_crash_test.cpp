/*
 * Kills a harness process with SIGKILL while it is writing to its store, then reopens the store
 * and checks what survived. A writer thread streams numbered requests into the child while the
 * test thread collects the answers, and the kill comes once enough are acknowledged. Each payload
 * can be rebuilt from the number inside it, so the checks read that number back and compare the
 * whole content. Requests without an answer may or may not have taken effect, while acknowledged
 * ones must have.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "common/base64.hpp"
#include "store_fixture.hpp"

extern char** environ;

namespace velandro::testing {
namespace {

// Few files and many requests mean that each file is overwritten again and again, so the kill is
// likely to fall among replacements.
constexpr int kDocs = 4;
constexpr int kBins = 2;

// Carries its version at both ends and in the filler, so a mix of two versions does not match
// either. Version 303 is "v303:", 16 KiB of "r" (303 % 26 = 17) and ":end303".
std::string doc_text(int version) {
  std::string body(16 * 1024, static_cast<char>('a' + version % 26));
  return numbered("v", version) + ":" + body + numbered(":end", version);
}
// The first two bytes hold the version, high byte first, and the rest a filler derived from it.
// Version 301 starts with 1 and 45, followed by bytes of 301 % 251 = 50. Two bytes are enough for
// versions up to 65,535.
std::vector<std::uint8_t> bin_bytes(int version) {
  std::vector<std::uint8_t> bytes(24 * 1024, static_cast<std::uint8_t>(version % 251));
  bytes[0] = static_cast<std::uint8_t>(version >> 8);
  bytes[1] = static_cast<std::uint8_t>(version & 0xFF);
  return bytes;
}
std::string journal_piece(int k) {
  return numbered("<", k) + ">" + std::string(200, static_cast<char>('A' + k % 26)) + ";";
}

// The harness as a child process with its standard input and output on pipes.
struct Child {
  pid_t pid = -1;
  int in = -1;          // the child's stdin
  FILE* out = nullptr;  // the child's stdout
};

// A failed pipe or spawn shows as a pid of -1, which the caller must check before using the rest.
Child spawn_harness(const std::filesystem::path& data_dir) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  // The child must not keep the parent's ends. With its own copy of the write end it would not see
  // the end of its input.
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  std::string dir = data_dir.string();
  const char* argv[] = {VELANDRO_HARNESS_PATH, "--data-dir", dir.c_str(), nullptr};
  Child child;
  if (posix_spawn(&child.pid, VELANDRO_HARNESS_PATH, &actions, nullptr,
                  const_cast<char* const*>(argv), environ) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends, so that reading reports the end of the stream once the
  // child is dead.
  close(to_child[0]);
  close(from_child[1]);
  child.in = to_child[1];
  child.out = fdopen(from_child[0], "r");
  return child;
}

// A pipe may take just part of a line, so this repeats until all of it is written. False means the
// child no longer reads.
bool write_line(int fd, const std::string& line) {
  std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Empty means the stream ended with nothing read. A line that is not JSON, such as one cut off by
// the end, comes back as a discarded value and does not throw.
std::optional<nlohmann::json> read_line(FILE* in) {
  std::string line;
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (c == EOF && line.empty()) return std::nullopt;
  return nlohmann::json::parse(line, nullptr, false);
}

std::string call_line(int id, const nlohmann::json& request) {
  return nlohmann::json{{"id", id}, {"cmd", "local_store"}, {"args", {{"request", request}}}}
      .dump();
}

// Returns "ok" for an intact database, the joined problem reports for a damaged one, and an empty
// string if the file cannot be opened.
std::string integrity(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "NULL";
          return 0;
        },
        &result, nullptr);
  }
  sqlite3_close(db);
  return result;
}

TEST(StoreCrash, KilledMidStreamLeavesOneCompleteVersionOfEachFile) {
  // The writer may still be writing when the child dies. Ignoring the signal turns that into a
  // failed write, where the default would end the test process.
  signal(SIGPIPE, SIG_IGN);
  TempFolder folder;
  Child child = spawn_harness(folder.path());
  ASSERT_GT(child.pid, 0);
  ASSERT_NE(child.out, nullptr);
  // The harness announces itself before it takes requests, so this line has to be read before the
  // first answer.
  ASSERT_EQ(read_line(child.out).value_or(nullptr), (nlohmann::json{{"ready", true}}));
  ASSERT_TRUE(write_line(child.in, call_line(0, req("directory", "c"))));
  ASSERT_EQ(read_line(child.out).value_or(nullptr)["answer"], ok());

  // Request k: writeText, writeBytes or append, by k % 3. Each answer names its request.
  constexpr int kRequests = 6000;
  constexpr int kKillAfter = 300;
  std::atomic<bool> stop{false};
  // Writing needs its own thread. If one thread sent everything before reading, both pipes could
  // fill up and the two processes would wait for each other.
  std::thread writer([&] {
    for (int k = 1; k <= kRequests && !stop; ++k) {
      nlohmann::json request;
      // Request 3 writes doc3, request 4 writes bin0 and request 5 appends to the journal.
      switch (k % 3) {
        case 0:
          request = write_text(numbered("c/doc", k % kDocs), doc_text(k));
          break;
        case 1:
          request = write_bytes(numbered("c/bin", k % kBins), base64_encode(bin_bytes(k)));
          break;
        default:
          request = append("c/journal", journal_piece(k));
      }
      if (!write_line(child.in, call_line(k, request))) break;
    }
  });
  // A set of ids, because the test does not assume that answers come in the order of the requests.
  std::set<int> acknowledged;
  while (static_cast<int>(acknowledged.size()) < kKillAfter) {
    auto line = read_line(child.out);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ((*line)["answer"], ok()) << line->dump();
    acknowledged.insert((*line)["id"].get<int>());
  }
  // SIGKILL cannot be caught, so the child gets no chance to flush or close its database.
  kill(child.pid, SIGKILL);
  int status = 0;
  // The store may be reopened only after the child is gone and its file locks with it.
  waitpid(child.pid, &status, 0);
  stop = true;
  close(child.in);
  writer.join();
  std::fclose(child.out);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_LT(*acknowledged.rbegin(), kRequests) << "the stream ended before the kill";

  EXPECT_EQ(integrity(folder.path() / "velandro.sqlite3"), "ok");
  auto store = open_store(folder.path());
  ASSERT_TRUE(store.ok());
  FakeVolumeInfo volume;
  for (int d = 0; d < kDocs; ++d) {
    auto answer = run_request(**store, volume, req("readText", numbered("c/doc", d)));
    // A missing document is accepted here, and the last loop checks that every acknowledged one
    // exists.
    if (answer != fails("storage")) {
      const std::string& text = answer["value"].get_ref<const std::string&>();
      // Skips the "v" and reads up to the colon. The remainder must fit the file as well: 303 % 4
      // is 3, so that version belongs in doc3.
      int version = std::stoi(text.substr(1));
      EXPECT_EQ(version % kDocs, d);
      EXPECT_EQ(text, doc_text(version)) << "doc" << d;
    }
  }
  for (int b = 0; b < kBins; ++b) {
    auto answer = run_request(**store, volume, req("readBytes", numbered("c/bin", b)));
    if (answer != fails("storage")) {
      auto bytes = base64_decode_strict(answer["value"].get<std::string>());
      ASSERT_TRUE(bytes.has_value());
      int version = (*bytes)[0] << 8 | (*bytes)[1];
      EXPECT_EQ(*bytes, bin_bytes(version)) << "bin" << b;
    }
  }
  // The journal holds whole pieces only, each once, including every acknowledged one.
  auto journal = run_request(**store, volume, req("readText", "c/journal"));
  ASSERT_EQ(journal["ok"], true);
  std::string text = journal["value"].get<std::string>();
  std::set<int> pieces;
  std::size_t at = 0;
  // Reads the number at the front of a piece, rebuilds the piece and steps over it. For 5 that is
  // "<5>", 200 times "F" and ";". A torn, mixed or cut-off piece fails the comparison, and a
  // repeated one fails the insert.
  while (at < text.size()) {
    std::size_t close = text.find('>', at);
    ASSERT_NE(close, std::string::npos);
    int k = std::stoi(text.substr(at + 1, close - at - 1));
    std::string piece = journal_piece(k);
    ASSERT_EQ(text.compare(at, piece.size(), piece), 0) << "piece " << k;
    EXPECT_TRUE(pieces.insert(k).second) << "piece " << k << " twice";
    at += piece.size();
  }
  // Only requests with a remainder of 2 were appends. Pieces found without an acknowledgement are
  // fine, since the kill can fall between the write and its answer.
  for (int k : acknowledged) {
    if (k % 3 == 2) {
      EXPECT_TRUE(pieces.count(k)) << "acknowledged piece " << k << " lost";
    }
  }
  // Every acknowledged whole write left a file behind.
  for (int k : acknowledged) {
    if (k % 3 == 0) {
      EXPECT_EQ(run_request(**store, volume, req("exists", numbered("c/doc", k % kDocs))),
                ok(true));
    }
  }
}

}  // namespace
}  // namespace velandro::testing
