/*
 * Runs requests through the parser and executor against a real store and checks both the answers
 * and the rows they leave in files and chunks. A whole write puts its content in the file's row,
 * each append adds a row to chunks, and reading a text file joins the two. In the answers, invalid
 * marks a request that breaks a rule whatever the store holds, or that would replace or move a
 * directory, while storage marks an entry that is missing or of the wrong kind. Most tests share
 * one store across their steps, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "store/store_limits.hpp"
#include "store_fixture.hpp"

namespace velandro::testing {
namespace {

using Steps = std::vector<std::pair<nlohmann::json, nlohmann::json>>;

TEST_F(StoreTest, RootAnswersAsTheTopOfTheTree) {
  // Requests that would replace, move or remove the root are invalid, while reading it or
  // appending to it fails with storage. Moving "a" onto the root is invalid although "a" does not
  // exist, so the target is judged before the source is looked up.
  run_steps("root", {
                        {req("directory", ""), ok()},
                        {req("exists", ""), ok(true)},
                        {req("list", ""), ok(nlohmann::json::array())},
                        {req("remove", ""), fails("invalid")},
                        {write_text("", "x"), fails("invalid")},
                        {append("", "x"), fails("storage")},  // a directory, as any other
                        {write_bytes("", "QQ=="), fails("invalid")},
                        {req("readText", ""), fails("storage")},
                        {req("readBytes", ""), fails("storage")},
                        {mv("", "a"), fails("invalid")},
                        {mv("a", ""), fails("invalid")},
                    });
}

TEST_F(StoreTest, DirectoryCreatesEveryMissingLevelOrNothing) {
  run_steps("nested directories", {
                                      {req("directory", "a/b/c"), ok()},
                                      {req("directory", "a/b/c"), ok()},
                                      {req("list", ""), ok({"a"})},
                                      {req("list", "a"), ok({"b"})},
                                      {req("list", "a/b"), ok({"c"})},
                                      {req("exists", "a/b"), ok(true)},
                                  });
  // Four rows at this point: the root, a, a/b and a/b/c. The steps below add f, new, new/f2 and
  // new/f2/t, then the five levels from fresh to deeper, which makes 4 + 4 + 5 = 13. The fresh
  // chain reuses the names new/f2/t, but there t is a directory, so deeper can be created under
  // it.
  const auto rows_before = count("SELECT count(*) FROM files");
  run_steps("through a file", {
                                  {write_text("f", "x"), ok()},
                                  {req("directory", "f/x"), fails("storage")},
                                  {req("directory", "new/f2"), ok()},
                                  {write_text("new/f2/t", "x"), ok()},
                                  {req("directory", "fresh/new/f2/t/deeper"), ok()},
                                  {req("directory", "new/f2/t/deeper"), fails("storage")},
                              });
  // f, new, new/f2, new/f2/t and the fresh chain; nothing from the two failures.
  EXPECT_EQ(count("SELECT count(*) FROM files"), rows_before + 4 + 5);
  // The * of GLOB matches slashes as well, so this finds rows at any depth below the two files.
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path GLOB 'f/*' OR path GLOB 'new/f2/t/*'"), 0);
  // The parent column of every row follows the invariant.
  EXPECT_EQ(query("SELECT parent FROM files WHERE path='a/b/c'"), std::vector<std::string>{"a/b"});
  // A top-level entry has the empty string as its parent, the root's path; only the root itself
  // has NULL.
  EXPECT_EQ(query("SELECT parent FROM files WHERE path='a'"), std::vector<std::string>{""});
}

TEST_F(StoreTest, KindsDecideEachOperationsAnswer) {
  run_steps("setup", {
                         {req("directory", "d"), ok()},
                         {write_text("t", "text"), ok()},
                         {write_bytes("b", "AAEC"), ok()},
                     });
  struct Case {
    nlohmann::json request;
    nlohmann::json answer;
  };
  // On a directory, a whole write or a move is invalid, while a read or an append is storage.
  // Reading a file as the other kind, listing it, or writing below it or below a missing directory
  // is storage too. Removing a missing entry succeeds.
  const std::vector<Case> cases = {
      // operation on a directory
      {req("readText", "d"), fails("storage")},
      {req("readBytes", "d"), fails("storage")},
      {write_text("d", "x"), fails("invalid")},
      {write_bytes("d", "QQ=="), fails("invalid")},
      {append("d", "x"), fails("storage")},
      {req("list", "d"), ok(nlohmann::json::array())},
      {req("directory", "d"), ok()},
      {mv("d", "d2"), fails("invalid")},
      // operation on a text file
      {req("readText", "t"), ok("text")},
      {req("readBytes", "t"), fails("storage")},
      {req("list", "t"), fails("storage")},
      {req("directory", "t"), fails("storage")},
      {write_text("t/x", "x"), fails("storage")},
      // operation on a binary file
      {req("readText", "b"), fails("storage")},
      {req("readBytes", "b"), ok("AAEC")},
      {append("b", "x"), fails("storage")},
      {req("list", "b"), fails("storage")},
      // operation on a missing entry
      {req("readText", "none"), fails("storage")},
      {req("readBytes", "none"), fails("storage")},
      {req("list", "none"), fails("storage")},
      {req("exists", "none"), ok(false)},
      {write_text("none/x", "x"), fails("storage")},
      {append("none/x", "x"), fails("storage")},
      {req("remove", "none"), ok()},
      // exists for every kind
      {req("exists", "d"), ok(true)},
      {req("exists", "t"), ok(true)},
      {req("exists", "b"), ok(true)},
  };
  // The cases run in order on the same three entries, so a new case must not change t, b or d, or
  // the rows after it will see something else.
  for (const auto& c : cases) EXPECT_EQ(run(c.request), c.answer) << c.request.dump();
  // Nothing above changed the files: the contents are still the ones written.
  run_steps("after", {{req("readText", "t"), ok("text")}, {req("readBytes", "b"), ok("AAEC")}});
  // The refused appends left no piece behind.
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 0);
}

TEST_F(StoreTest, TextLifecycleJoinsPiecesAndAWholeWriteDropsThem) {
  // The first append creates the file. Writing "head;" then drops "first;" and becomes the new
  // start, and later pieces follow it in the order they were added. An empty append is accepted
  // and stored as a piece, though the text reads the same.
  run_steps("lifecycle", {
                             {req("directory", "rides"), ok()},
                             {append("rides/j", "first;"), ok()},
                             {req("readText", "rides/j"), ok("first;")},
                             {write_text("rides/j", "head;"), ok()},
                             {append("rides/j", "one;"), ok()},
                             {append("rides/j", "two ü;"), ok()},
                             {req("readText", "rides/j"), ok("head;one;two ü;")},
                             {write_text("rides/j", "again"), ok()},
                             {req("readText", "rides/j"), ok("again")},
                             {append("rides/j", ""), ok()},
                             {req("readText", "rides/j"), ok("again")},
                         });
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 1);  // the empty piece only
  // A whole write may change the kind of a file in either direction. Before the binary write there
  // are two pieces, the empty one and "more"; both must be gone at the end.
  run_steps("binary over text", {
                                    {append("rides/j", "more"), ok()},
                                    {write_bytes("rides/j", "AAEC"), ok()},
                                    {req("readBytes", "rides/j"), ok("AAEC")},
                                    {req("readText", "rides/j"), fails("storage")},
                                    {write_text("rides/j", "text again"), ok()},
                                    {req("readText", "rides/j"), ok("text again")},
                                });
  // Replacing a text file must take its pieces with it, or they would attach to a later row.
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 0);
}

TEST_F(StoreTest, FailedAppendLeavesNoEmptyFile) {
  run_steps("append into a file", {
                                      {write_bytes("b", "QQ=="), ok()},
                                      {append("b/x", "x"), fails("storage")},
                                      {append("missing/x", "x"), fails("storage")},
                                      {req("exists", "missing/x"), ok(false)},
                                  });
  // The root and b. An append that made its file row before checking the parent, and kept it on
  // failure, would raise this count.
  EXPECT_EQ(count("SELECT count(*) FROM files"), 2);
}

TEST_F(StoreTest, MovesStayInOneDirectory) {
  struct Case {
    std::string label;
    Steps steps;
  };
  // A plain move answers null and replaces an existing file, while moveIfAbsent answers whether it
  // moved. An occupied target or a missing source is therefore false for moveIfAbsent, whereas a
  // missing source fails a plain move with storage. Both sides must have the same parent, and that
  // rule, like the ones on directories and equal paths, gives invalid for either variant.
  const std::vector<Case> cases = {
      {"move onto an existing file replaces it",
       {{write_text("d/a", "A"), ok()},
        {write_text("d/b", "B"), ok()},
        {mv("d/a", "d/b"), ok()},
        {req("readText", "d/b"), ok("A")},
        {req("exists", "d/a"), ok(false)}}},
      {"moveIfAbsent onto an existing file changes nothing",
       {{write_text("d/a", "A"), ok()},
        {write_text("d/b", "B"), ok()},
        {mv_if_absent("d/a", "d/b"), ok(false)},
        {req("readText", "d/a"), ok("A")},
        {req("readText", "d/b"), ok("B")}}},
      {"moveIfAbsent onto a free name moves",
       {{write_bytes("d/a", "AAEC"), ok()},
        {mv_if_absent("d/a", "d/c"), ok(true)},
        {req("readBytes", "d/c"), ok("AAEC")},
        {req("exists", "d/a"), ok(false)}}},
      {"top-level files move among themselves",
       {{write_text("x", "X"), ok()}, {mv("x", "y"), ok()}, {req("readText", "y"), ok("X")}}},
      {"a move into another directory is refused",
       {{write_text("d/a", "A"), ok()},
        {req("directory", "e"), ok()},
        {mv("d/a", "e/a"), fails("invalid")},
        {mv("d/a", "a"), fails("invalid")},
        {mv_if_absent("d/a", "d/sub/a"), fails("invalid")},
        {req("readText", "d/a"), ok("A")}}},
      {"a move onto itself is refused",
       {{write_text("d/a", "A"), ok()},
        {mv("d/a", "d/a"), fails("invalid")},
        {mv_if_absent("d/a", "d/a"), fails("invalid")}}},
      {"a directory never moves and is never a target",
       {{req("directory", "d/sub"), ok()},
        {write_text("d/a", "A"), ok()},
        {mv("d/sub", "d/other"), fails("invalid")},
        {mv("d/a", "d/sub"), fails("invalid")},
        {mv_if_absent("d/a", "d/sub"), fails("invalid")},
        {req("readText", "d/a"), ok("A")}}},
      {"a missing source",
       {{req("directory", "d"), ok()},
        {mv("d/none", "d/x"), fails("storage")},
        {mv_if_absent("d/none", "d/x"), ok(false)},
        {req("exists", "d/x"), ok(false)}}},
      {"invalid paths on either side",
       {{write_text("d/a", "A"), ok()},
        {mv("d/a", "d/../b"), fails("invalid")},
        {mv("d//a", "d/b"), fails("invalid")},
        {mv("d/a", "d/b/"), fails("invalid")}}},
  };
  // Each case gets its own store, so files such as d/a cannot leak from one into the next.
  for (const auto& c : cases) {
    TempFolder folder;
    auto store = open_store(folder.path());
    ASSERT_TRUE(store.ok());
    // Creates the directory the steps write into. Cases that create d again still pass, since
    // creating an existing directory succeeds.
    run_request(**store, volume_, req("directory", "d"));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(run_request(**store, volume_, c.steps[i].first), c.steps[i].second)
          << c.label << ", step " << i;
    }
  }
}

TEST_F(StoreTest, AMovedTextFileKeepsItsPieces) {
  // Pieces refer to their file by id and not by path, so "p1;" stays with the text when a becomes
  // b, and the later append lands behind it. The replaced file's head and piece must not show up
  // in the result.
  run_steps("move with pieces", {
                                    {write_text("a", "head;"), ok()},
                                    {append("a", "p1;"), ok()},
                                    {write_text("b", "old;"), ok()},
                                    {append("b", "old piece;"), ok()},
                                    {mv("a", "b"), ok()},
                                    {append("b", "p2;"), ok()},
                                    {req("readText", "b"), ok("head;p1;p2;")},
                                });
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 2);  // the replaced file's piece is gone
}

TEST_F(StoreTest, RemoveTakesTheSubtreeButNotSiblingsWithTheSamePrefix) {
  // A prefix test without the slash would take ab, a.b, a-b and a_ along with a. The bytes of -
  // and . come directly before / in ASCII, so a range that starts too low would catch a-b and a.b
  // as well. The second remove finds nothing and still succeeds.
  run_steps("setup", {
                         {req("directory", "a/x/y"), ok()},
                         {write_text("a/x/y/t", "t"), ok()},
                         {append("a/x/y/t", "piece"), ok()},
                         {write_text("a/f", "f"), ok()},
                         {write_text("ab", "ab"), ok()},
                         {write_text("a.b", "a.b"), ok()},
                         {write_text("a-b", "a-b"), ok()},
                         {req("directory", "a_"), ok()},
                         {append("a_/j", "j"), ok()},
                         {req("remove", "a"), ok()},
                         {req("remove", "a"), ok()},
                         {req("exists", "a"), ok(false)},
                         {req("exists", "a/x/y/t"), ok(false)},
                         {req("list", ""), ok({"a-b", "a.b", "a_", "ab"})},
                         {req("readText", "a_/j"), ok("j")},
                         {req("remove", "a_/j"), ok()},
                         {req("list", "a_"), ok(nlohmann::json::array())},
                     });
  // One piece belonged to a/x/y/t and one to a_/j; each had to go with its file, the first through
  // the removal of a directory above it.
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path GLOB 'a/*'"), 0);
}

TEST_F(StoreTest, ListIsInBytewiseOrder) {
  Steps steps;
  for (const char* name : {"a", "_", "A", "0", ".x", "-", "Z", "z", "9", "b.c"})
    steps.push_back({write_text(name, "x"), ok()});
  // B checks that directories are sorted among the files and not grouped apart; B/inner must not
  // appear, because a list holds direct children only.
  steps.push_back({req("directory", "B"), ok()});
  steps.push_back({write_text("B/inner", "x"), ok()});
  // ASCII order: - and . come first, then digits, capitals, the underscore and small letters. A
  // sort that ignores case would put a next to A.
  steps.push_back(
      {req("list", ""), ok({"-", ".x", "0", "9", "A", "B", "Z", "_", "a", "b.c", "z"})});
  run_steps("bytewise", steps);
}

TEST_F(StoreTest, SizeLimitsAtAndOverTheLine) {
  ASSERT_EQ(run(req("directory", "big")), ok());
  const std::string whole(kMaxStoreFileBytes, 'w');
  const std::string piece(kMaxStoreAppendBytes, 'p');
  const std::vector<std::uint8_t> bytes(kMaxStoreFileBytes, 0xA5);
  const std::string encoded = base64_encode(bytes);
  // Ties the two limits together: a file of the greatest size must encode to exactly the greatest
  // number of base64 characters.
  ASSERT_EQ(encoded.size(), kMaxStoreBase64Chars);
  struct Case {
    nlohmann::json request;
    nlohmann::json answer;
  };
  // The é takes two bytes in UTF-8. Dropping two letters and adding it lands exactly on the limit;
  // dropping one lands a byte over, although the number of characters would still fit.
  const std::vector<Case> cases = {
      {write_text("big/t", whole), ok()},
      {write_text("big/t2", whole + "w"), fails("invalid")},
      {write_text("big/t3", whole.substr(2) + "é"), ok()},  // counted in bytes
      {write_text("big/t4", whole.substr(1) + "é"), fails("invalid")},
      {append("big/j", piece), ok()},
      {append("big/j", piece + "p"), fails("invalid")},
      {append("big/j", piece), ok()},  // the sum of pieces is not limited
      {write_bytes("big/b", encoded), ok()},
      {write_bytes("big/b2", encoded + "AAAA"), fails("invalid")},
  };
  for (const auto& c : cases) {
    // Names the case by op, path and text size, as the text itself is too long to be a useful
    // label.
    std::string label = c.request["op"].get<std::string>() + " " +
                        c.request["path"].get<std::string>() + " of " +
                        std::to_string(c.request["text"].get_ref<const std::string&>().size());
    EXPECT_EQ(run(c.request), c.answer) << label;
  }
  // The refused t2, t4 and b2 must not appear, not even as empty files.
  EXPECT_EQ(run(req("list", "big")), ok({"b", "j", "t", "t3"}));
  EXPECT_EQ(count("SELECT length(data) FROM files WHERE path='big/t'"),
            static_cast<std::int64_t>(kMaxStoreFileBytes));
  EXPECT_EQ(run(req("readBytes", "big/b")), ok(encoded));
  auto joined = run(req("readText", "big/j"));
  // Two full pieces were accepted; the oversized one between them must have added nothing, not
  // even a part cut to the limit.
  EXPECT_EQ(joined["value"].get_ref<const std::string&>().size(), 2 * kMaxStoreAppendBytes);
}

TEST_F(StoreTest, Base64MustBeCanonical) {
  ASSERT_EQ(run(req("directory", "d")), ok());
  // Besides wrong lengths, padding and white space, this covers unused bits that are not zero:
  // QR== would decode to the same byte as QQ==, and QUJ= to the same two as QUI=. The - and _ of
  // the URL alphabet are refused too.
  for (const char* bad : {"QQ", "QR==", "QUJ=", " QQ==", "QQ== ", "Q===", "QQ=A", "QQ\n==", "Q",
                          "QUJD\r\n", "QU-D", "QU_D", "=QQ=", "QQ==QQ==", "\xc3\xa9QQ="}) {
    EXPECT_EQ(run(write_bytes("d/b", bad)), fails("invalid")) << bad;
  }
  // Checked before the good values, which do create the file.
  EXPECT_EQ(run(req("exists", "d/b")), ok(false));
  // With one accepted spelling for each content, reading must return exactly the string that was
  // written. Every round overwrites the same file, so a shorter value must not keep bytes of a
  // longer one.
  for (const char* good : {"", "QQ==", "QUI=", "QUJD", "+/+/", "AAECAwQFBgc="}) {
    EXPECT_EQ(run(write_bytes("d/b", good)), ok()) << good;
    EXPECT_EQ(run(req("readBytes", "d/b")), ok(good)) << good;
  }
}

TEST_F(StoreTest, BadPathsAreRefusedByEveryVariantAndWriteNothing) {
  // The NUL entry needs its explicit length of 3, or it would shrink to the valid path "a".
  const std::vector<std::string> bad = {
      "/a",
      "a/",
      "a//b",
      ".",
      "..",
      "a/..",
      "../a",
      "a/./b",
      "a b",
      "é",
      "a\\b",
      std::string("a\0b", 3),
      "a*",
      "a?",
      "[a]",
      std::string(201, 's'),
      std::string(641, 'p'),
  };
  // A move is tried with the bad path on either side. Its other side, x, does not exist, so
  // answering invalid and not storage shows that both paths are checked before anything is looked
  // up.
  for (const auto& path : bad) {
    for (const auto& request :
         {req("directory", path), req("list", path), req("exists", path), req("readText", path),
          req("readBytes", path), write_text(path, "x"), write_bytes(path, "QQ=="),
          append(path, "x"), mv(path, "x"), mv("x", path), mv_if_absent(path, "x"),
          req("remove", path)}) {
      // The answer is a failure and not "refused", so the parser lets these paths through and the
      // executor turns them down. A strict dump throws on text that is not UTF-8; replacing such
      // bytes keeps the message printable.
      EXPECT_EQ(run(request), fails("invalid"))
          << request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  EXPECT_EQ(count("SELECT count(*) FROM files"), 1);  // the root row only
}

TEST_F(StoreTest, CapacityComesFromTheVolumeOfTheFolderAndIsCapped) {
  struct Case {
    std::optional<std::uint64_t> free;
    nlohmann::json answer;
  };
  // A value equal to the cap passes unchanged, and one above it or the largest 64-bit number comes
  // back as the cap. No answer from the volume is a storage failure, not zero.
  const std::vector<Case> cases = {
      {0, ok(0)},
      {123'456'789, ok(123'456'789)},
      {kMaxStoreCapacity, ok(kMaxStoreCapacity)},
      {kMaxStoreCapacity + 1, ok(kMaxStoreCapacity)},
      {std::numeric_limits<std::uint64_t>::max(), ok(kMaxStoreCapacity)},
      {std::nullopt, fails("storage")},
  };
  for (const auto& c : cases) {
    volume_.answer = c.free;
    EXPECT_EQ(run(req("capacity", "")), c.answer);
    // The volume must be asked about the store's own folder, as an absolute path.
    EXPECT_EQ(volume_.asked, std::filesystem::absolute(folder_.path()));
  }
  // Capacity takes only the empty path, so even the well-formed "a" and "a/b" are invalid.
  for (const char* path : {"a", "/", "a/b", ".."}) {
    EXPECT_EQ(run(req("capacity", path)), fails("invalid")) << path;
  }
}

TEST_F(StoreTest, ConcurrentRequestsNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kPieces = 50;
  ASSERT_EQ(run(req("directory", "j")), ok());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the references stay good since
    // the threads are joined before the test ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPieces; ++i) {
        // Pieces look like <2:17>. The closing bracket keeps <1:1> from being found inside <1:10>.
        // Whichever thread comes first creates the file.
        run(append("j/shared", numbered("<", t) + numbered(":", i) + ">"));
        // Each thread rewrites a file of its own with one repeated letter, so content from another
        // thread would show in the final comparison.
        run(write_text(numbered("j/own", t), std::string(1000, char('a' + t))));
      }
    });
  }
  // Answers inside the threads are dropped; the checks rest on what the store holds once all of
  // them are done.
  for (auto& thread : threads) thread.join();
  std::string shared = run(req("readText", "j/shared"))["value"].get<std::string>();
  for (int t = 0; t < kThreads; ++t) {
    // Only the presence of each piece is checked, as the order between threads is not fixed.
    for (int i = 0; i < kPieces; ++i) {
      std::string piece = numbered("<", t) + numbered(":", i) + ">";
      EXPECT_NE(shared.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(run(req("readText", numbered("j/own", t))), ok(std::string(1000, char('a' + t))));
  }
  // 4 × 50 = 200 rows, one for each append. This also rules out a piece stored twice, which the
  // search above would miss; the whole writes add no rows here.
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), kThreads * kPieces);
}

}  // namespace
}  // namespace velandro::testing
