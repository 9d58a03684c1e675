/*
 * Tests importing and saving files, from the dialog to the bytes on disk, against real files in a
 * temporary folder. Imports are checked by name, file kind and size before their content is
 * returned as Base64. Saves pass their checks first, then ask for a target, then write the whole
 * file. The fixture replaces the dialogs and the ride store, and records the requests made to
 * both, so tests can tell how far a refused command got.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#include "common/base64.hpp"
#include "common/sha256.hpp"
#include "shell/import_file.hpp"
#include "shell/save_with_dialog.hpp"
#include "store/store_fixture.hpp"
#include "support/command_fixture.hpp"

namespace velandro {
namespace {

namespace fs = std::filesystem;
using test_support::call;
using test_support::failed;
using test_support::ok_value;
using test_support::RunningMainThread;
using test_support::ScriptedDialogs;

// A fresh folder per test, removed at the end, with a helper to put a file in it.
struct TempDir {
  testing::TempFolder folder;
  // Refers into the folder member, so folder must stay declared first, and a copy of this struct
  // would still point at the original's folder.
  const fs::path& path = folder.path();
  fs::path write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return path / name;
  }
};

// A file that cannot be opened reads as an empty string, so a comparison with expected text also
// catches a missing file.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Puts the .FIT signature at offset 8, where a FIT header has it, among filler bytes. The size has
// to be at least 12 for the result to keep that length.
std::string fit_text(std::size_t size) {
  std::string bytes(size, '\x07');
  bytes.replace(8, 4, ".FIT");
  return bytes;
}

std::vector<std::uint8_t> as_bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ImportFile, ReadsARegularFileWithAnAllowedExtension) {
  TempDir dir;
  auto path = dir.write("RIDE.FIT", fit_text(30));
  auto read = read_import_file(path.string());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, (nlohmann::json{{"name", "RIDE.FIT"},
                                   {"data", base64_encode(as_bytes(fit_text(30)))}}));
  auto empty = read_import_file(dir.write("empty.txt", "").string());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ((*empty)["data"], "");
}

TEST(ImportFile, SizeLimitAtAndOverTheLine) {
  TempDir dir;
  auto at = read_import_file(dir.write("at.csv", std::string(5'000'000, 'x')).string());
  ASSERT_TRUE(at.ok());
  // Base64 turns each started group of three bytes into four characters: 5,000,000 bytes make
  // 1,666,667 groups, hence 6,666,668 characters.
  EXPECT_EQ((*at)["data"].get<std::string>().size(), 6'666'668u);
  auto over = read_import_file(dir.write("over.csv", std::string(5'000'001, 'x')).string());
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), HostError::invalid);
}

TEST(ImportFile, RefusesWhatIsNotARegularFileWithoutReadingIt) {
  TempDir dir;
  // Opening a pipe for reading normally blocks until a writer appears, so a reader that does not
  // guard against it would hang this test.
  auto fifo = dir.path / "pipe.fit";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.path / "folder.gpx");
  auto target = dir.write("target.tcx", "<x/>");
  fs::create_symlink(target, dir.path / "link.tcx");
  fs::create_symlink(dir.path / "nowhere.tcx", dir.path / "dangling.tcx");
  // This link has an allowed extension but leads to an endless device, so the kind of the target
  // has to be checked and not just the name.
  fs::create_symlink("/dev/zero", dir.path / "zero.fit");

  struct Case {
    fs::path path;
    // Empty means that the read must succeed.
    std::optional<HostError> error;
  };
  // A wrong kind of file or a bad name is invalid, while a path that leads nowhere is a storage
  // error. The names fit and .fit count as having no extension, and a name that is not UTF-8 is
  // refused too.
  const Case cases[] = {
      {fifo, HostError::invalid},
      {dir.path / "folder.gpx", HostError::invalid},
      {dir.path / "zero.fit", HostError::invalid},
      {dir.path / "link.tcx", std::nullopt},
      {dir.path / "dangling.tcx", HostError::storage},
      {dir.path / "missing.fit", HostError::storage},
      {dir.write("ride.fit.bak", "x"), HostError::invalid},
      {dir.write("fit", "x"), HostError::invalid},
      {dir.write(".fit", "x"), HostError::invalid},
      {dir.write("ride.fits", "x"), HostError::invalid},
      {dir.write("\xff\xfe.fit", "x"), HostError::invalid},
  };
  for (const auto& c : cases) {
    auto read = read_import_file(c.path.string());
    if (c.error) {
      ASSERT_FALSE(read.ok()) << c.path;
      EXPECT_EQ(read.error(), *c.error) << c.path;
    } else {
      ASSERT_TRUE(read.ok()) << c.path;
      // The name is that of the link the user chose, not that of its target.
      EXPECT_EQ((*read)["name"], "link.tcx");
    }
  }
}

struct FileCommands : ::testing::Test {
  TempDir dir;
  Runtime runtime;
  RunningMainThread main;
  ScriptedDialogs dialogs;
  HostApp app;
  std::map<std::string, std::vector<std::uint8_t>> store;
  std::vector<std::string> store_reads;

  FileCommands() {
    app.runtime = &runtime;
    app.main_thread = &main.loop();
    app.dialogs = &dialogs;
    app.store_bytes = [this](std::string_view path) -> Result<std::vector<std::uint8_t>> {
      // Recorded before the lookup, so a path that is missing from the store still shows up as a
      // read.
      store_reads.emplace_back(path);
      auto it = store.find(std::string(path));
      if (it == store.end()) return HostError::storage;
      return it->second;
    };
  }
  // Commands may still use the store callback, which captures this object, so the runtime stops
  // before the members go.
  ~FileCommands() override { runtime.shutdown(); }
};

const std::string kCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
const std::string kPartition = "0b6d3c1e-8d7a-4f7b-9a51-3c1f2e4d5a6b";
const std::string kRide = "018f2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b";
// Built from the two constants above, which are initialised first because they come earlier in the
// same file.
const std::string kRidePath = "partitions/" + kPartition + "/rides/" + kRide + ".fit";

TEST_F(FileCommands, ImportAnswersTheChosenFileOrNull) {
  auto path = dir.write("plan.zwo", "<workout_file/>");
  // In turn: a chosen file, a dismissed dialog, and a pipe that has an allowed extension but must
  // be refused.
  dialogs.path_answers = {path, std::nullopt, dir.path / "fifo.txt"};
  ASSERT_EQ(::mkfifo((dir.path / "fifo.txt").c_str(), 0600), 0);

  EXPECT_EQ(call(app, "import_training"),
            ok_value({{"name", "plan.zwo"}, {"data", base64_encode(as_bytes("<workout_file/>"))}}));
  EXPECT_EQ(call(app, "import_training"), ok_value(nullptr));
  EXPECT_EQ(call(app, "import_training"), failed("invalid"));

  ASSERT_EQ(dialogs.requests.size(), 3u);
  EXPECT_EQ(dialogs.requests[0].kind, "open");
  EXPECT_EQ(dialogs.requests[0].filter.name, "Velandro");
  EXPECT_EQ(dialogs.requests[0].filter.extensions.size(), 10u);
}

TEST_F(FileCommands, SavesWriteTheBytesUnderTheSuggestedNames) {
  // Braces and capitals are accepted in the id, but the suggested file name uses its plain
  // lowercase form.
  std::string backup_id = "{0B6D3C1E-8D7A-4F7B-9A51-3C1F2E4D5A6B}";
  auto fit = as_bytes(fit_text(40));
  store[kRidePath] = fit;
  std::string digest = to_hex(sha256(fit));

  struct Case {
    std::string command;
    nlohmann::json args;
    std::string suggested;
    std::string extension;
    std::string chosen;
    std::string written;
  };
  // Some chosen names end in capitals, such as cal.ICS, to show that the extension is matched
  // without regard to case.
  const Case cases[] = {
      {"save_calendar", {{"calendar", kCalendar}}, "Velandro.ics", "ics", "cal.ICS", kCalendar},
      {"share_invitation",
       {{"message", "Únete: ABC"}},
       "Velandro.txt",
       "txt",
       "invite.txt",
       "Únete: ABC"},
      {"save_fit", {{"path", kRidePath}}, kRide + ".fit", "fit", "mine.FIT", fit_text(40)},
      {"save_backup_fit",
       {{"id", backup_id}, {"digest", digest}, {"body", base64_encode(fit)}},
       "0b6d3c1e-8d7a-4f7b-9a51-3c1f2e4d5a6b.fit",
       "fit",
       "backup.fit",
       fit_text(40)},
  };
  for (const auto& c : cases) {
    auto target = dir.path / c.chosen;
    dialogs.path_answers = {target};
    // Cleared for each case, so that the count of one below refers to this command alone.
    dialogs.requests.clear();
    EXPECT_EQ(call(app, c.command, c.args), ok_value(nullptr)) << c.command;
    ASSERT_EQ(dialogs.requests.size(), 1u) << c.command;
    EXPECT_EQ(dialogs.requests[0].kind, "save");
    EXPECT_EQ(dialogs.requests[0].suggested_name, c.suggested) << c.command;
    EXPECT_EQ(dialogs.requests[0].filter.name, "Velandro");
    EXPECT_EQ(dialogs.requests[0].filter.extensions, std::vector<std::string>{c.extension});
    EXPECT_EQ(read_all(target), c.written) << c.command;
  }
}

TEST_F(FileCommands, ASaveReplacesAnExistingFile) {
  // The old content is longer than the new, so a write that did not cut the file would leave a
  // tail of z characters.
  auto target = dir.write("old.txt", std::string(100, 'z'));
  dialogs.path_answers = {target};
  EXPECT_EQ(call(app, "share_invitation", {{"message", "hi"}}), ok_value(nullptr));
  EXPECT_EQ(read_all(target), "hi");
}

// Files of this process may not grow past `bytes` while it lives (a full disk, as a write
// sees it: EFBIG instead of ENOSPC).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process, so it has to be ignored before the limit drops; a write
    // past the limit then returns an error.
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Lowering just the soft limit lets the destructor raise it again without privileges.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undoes the steps in reverse, so the signal is ignored for as long as the low limit applies.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }

 private:
  rlimit previous_{};
  void (*previous_signal_)(int);
};

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted for comparison.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileCommands, AFailedWriteLeavesTheChosenFileAsItWas) {
  const std::string old_text(3000, 'o');
  auto target = dir.write("ride.fit", old_text);
  {
    // The 3000-byte file was written before this, since it would not fit under the limit. The four
    // bytes of invite.txt do fit.
    FileSizeLimit full(1000);
    EXPECT_FALSE(write_whole_file(target.string(), std::vector<std::uint8_t>(5000, 'n')));
    dialogs.path_answers = {dir.path / "invite.txt"};
    dir.write("invite.txt", "kept");
    // 4000 characters are within the 4096 that a message may have, so the command passes its
    // checks and fails in the write itself.
    EXPECT_EQ(call(app, "share_invitation", {{"message", std::string(4000, 'm')}}),
              failed("storage"));
  }
  EXPECT_EQ(read_all(target), old_text);
  EXPECT_EQ(read_all(dir.path / "invite.txt"), "kept");
  // No partly written or temporary file may remain beside the two originals.
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"invite.txt", "ride.fit"}));
}

TEST(WholeFileWrite, ReplacesWhatTheNameOrItsLinkNamesAndLeavesNothingElse) {
  TempDir dir;
  auto kept_mode = dir.write("kept-mode.txt", "old");
  // Group read without write is an unusual enough mode to show whether a replacement keeps the old
  // file's permissions.
  fs::permissions(kept_mode,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto linked = dir.write("linked.txt", "old");
  fs::create_symlink(linked, dir.path / "link.txt");
  struct Case {
    fs::path written;  // the name given
    fs::path holder;   // the file that must hold the bytes
  };
  const Case cases[] = {
      {dir.path / "new.txt", dir.path / "new.txt"},
      {kept_mode, kept_mode},
      {dir.path / "link.txt", linked},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(write_whole_file(c.written.string(), as_bytes("new bytes"))) << c.written;
    EXPECT_EQ(read_all(c.holder), "new bytes") << c.written;
  }
  EXPECT_EQ(fs::status(kept_mode).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The bytes went to the linked file, and the link itself was not replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.txt"));
  EXPECT_EQ(names_in(dir.path),
            (std::vector<std::string>{"kept-mode.txt", "link.txt", "linked.txt", "new.txt"}));
}

TEST_F(FileCommands, DismissedOrRenamedSavesWriteNothing) {
  struct Case {
    std::optional<fs::path> chosen;
    nlohmann::json answer;
  };
  // A dismissed dialog is cancelled and a target without the .txt extension is invalid, as is the
  // folder itself. A missing parent folder or a pipe without a reader is a storage error.
  const Case cases[] = {
      {std::nullopt, failed("cancelled")},
      {dir.path / "invite.fit", failed("invalid")},
      {dir.path / "invite", failed("invalid")},
      {dir.path / "no-such-folder" / "invite.txt", failed("storage")},
      {dir.path, failed("invalid")},
      {dir.path / "reader-less.txt", failed("storage")},
  };
  // Opening this pipe for writing would normally wait for a reader, so the command must fail and
  // not hang.
  ASSERT_EQ(::mkfifo((dir.path / "reader-less.txt").c_str(), 0600), 0);
  for (const auto& c : cases) {
    dialogs.path_answers = {c.chosen};
    EXPECT_EQ(call(app, "share_invitation", {{"message", "hi"}}), c.answer);
  }
  // The test's own pipe goes first, so that anything still in the folder was left by a save.
  fs::remove(dir.path / "reader-less.txt");
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST_F(FileCommands, ChecksRefuseBeforeAnyDialogOpens) {
  // This ride and the next have well-formed paths and exist in the store, so their refusal has to
  // come from their content: 11 bytes, and 40 bytes without the signature.
  const std::string tiny_ride = "partitions/" + kPartition + "/rides/" + kPartition + ".fit";
  const std::string unsigned_ride =
      "partitions/" + kPartition + "/rides/1" + kRide.substr(1) + ".fit";
  store[tiny_ride] = as_bytes(std::string(11, 'x'));
  store[unsigned_ride] = as_bytes(std::string(40, 'x'));
  std::vector<std::uint8_t> eleven(11, 1);
  auto fit = as_bytes(fit_text(40));
  std::string upper_digest = to_hex(sha256(fit));
  for (auto& c : upper_digest) c = static_cast<char>(std::toupper(c));
  // Guards the test itself: a digest made of digits alone would be the same in capitals, and its
  // case below would prove nothing.
  ASSERT_NE(upper_digest, to_hex(sha256(fit)));

  struct Case {
    std::string command;
    nlohmann::json args;
    nlohmann::json answer;
  };
  // The digest given for the eleven bytes is correct, so their size or content must be what is
  // refused. With the capital digest the body is good, so its spelling is at fault.
  const Case cases[] = {
      {"save_calendar", {{"calendar", "\r\n" + kCalendar}}, failed("invalid")},
      {"save_calendar", {{"calendar", "BEGIN:VCALENDAR"}}, failed("invalid")},
      {"share_invitation", {{"message", ""}}, failed("invalid")},
      {"share_invitation", {{"message", std::string(4097, 'x')}}, failed("invalid")},
      {"save_fit",
       {{"path", "partitions/" + kPartition + "/rides/" + kRide + ".FIT"}},
       failed("invalid")},
      {"save_fit", {{"path", "../" + kRidePath}}, failed("invalid")},
      {"save_fit", {{"path", kRidePath}}, failed("storage")},
      {"save_fit", {{"path", tiny_ride}}, failed("invalid")},
      {"save_fit", {{"path", unsigned_ride}}, failed("invalid")},
      {"save_backup_fit",
       {{"id", kRide}, {"digest", to_hex(sha256(eleven))}, {"body", base64_encode(eleven)}},
       failed("invalid")},
      {"save_backup_fit",
       {{"id", kRide}, {"digest", upper_digest}, {"body", base64_encode(fit)}},
       failed("invalid")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(app, c.command, c.args), c.answer) << c.args.dump();
  // One check for the whole table: the user must not be asked for a target when nothing can be
  // saved.
  EXPECT_TRUE(dialogs.requests.empty());
  // Only well-formed ride paths reach the store.
  EXPECT_EQ(store_reads, (std::vector<std::string>{kRidePath, tiny_ride, unsigned_ride}));
}

TEST_F(FileCommands, ArgumentErrorsAreTheFrameworksRefusal) {
  auto fit = as_bytes(fit_text(40));
  nlohmann::json bad_id =
      call(app, "save_backup_fit",
           {{"id", "not-a-uuid"}, {"digest", to_hex(sha256(fit))}, {"body", base64_encode(fit)}});
  EXPECT_FALSE(bad_id["ok"]);
  // The message has to name the argument that could not be read, here the malformed id.
  EXPECT_NE(bad_id["message"].get<std::string>().find("`id`"), std::string::npos);
  nlohmann::json no_calendar = call(app, "save_calendar", {{"calendar", 5}});
  EXPECT_TRUE(no_calendar.contains("message"));
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(FileCommands, NoDialogToShowIsStorage) {
  // Told to turn the task away, where the second one below accepts it and does not run it. File
  // commands answer storage in both cases, so a lost dialog is not mistaken for a dismissed one.
  test_support::BrokenMainThread refusing(false);
  app.main_thread = &refusing;
  EXPECT_EQ(call(app, "share_invitation", {{"message", "hi"}}), failed("storage"));
  EXPECT_EQ(call(app, "import_training"), failed("storage"));
  test_support::BrokenMainThread dropping(true);
  app.main_thread = &dropping;
  EXPECT_EQ(call(app, "save_calendar", {{"calendar", kCalendar}}), failed("storage"));
  EXPECT_EQ(call(app, "import_training"), failed("storage"));
}

}  // namespace
}  // namespace velandro
