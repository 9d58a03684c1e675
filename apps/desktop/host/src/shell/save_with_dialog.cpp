/*
 * Asks for a target in the native save dialog and writes the bytes there as a whole or not at all.
 * The dialog runs on the main thread and the write on the blocking pool, with the reply and the
 * data shared between them. The bytes go to a temporary file in the target's folder, which is
 * flushed and then renamed over the target, so a failed write leaves the old file untouched.
 */
#include "shell/save_with_dialog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "common/main_thread.hpp"
#include "common/runtime.hpp"
#include "platform/dialogs.hpp"
#include "shell/file_rules.hpp"
#include "shell/handed_reply.hpp"

namespace velandro {

namespace {

// One write may take only part of the data: if 4,096 of 10,000 bytes are taken, the next call
// starts at offset 4,096 with 5,904 left.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// A new file beside `target` that nothing else uses; the umask applies to it as to any new file.
int create_beside(const std::filesystem::path& target, std::string& temp_path) {
  // Process id and counter keep names apart between processes and threads, as in
  // ".Velandro.ics.velandro-4021-0".
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = (target.parent_path() /
                 ("." + target.filename().string() + ".velandro-" + std::to_string(::getpid()) +
                  "-" + std::to_string(counter.fetch_add(1))))
                    .string();
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    // O_EXCL makes a taken name fail with EEXIST, and only that is worth another number; other
    // errors end the search.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  std::filesystem::path target = path;
  struct stat existing {};
  bool exists = ::lstat(path.c_str(), &existing) == 0;
  // A link is followed to its file first, since the rename would otherwise replace the link
  // itself. The second stat swaps the link's type and mode for those of the file.
  if (exists && S_ISLNK(existing.st_mode)) {
    target = std::filesystem::canonical(target, error);
    if (error || ::stat(target.c_str(), &existing) != 0) return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) return false;

  std::string temp;
  int fd = create_beside(target, temp);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  // Keeps the replaced file's permissions: with umask 022 the new file starts as 0644, and an old
  // 0600 is restored before the rename makes it visible.
  if (ok && exists) ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
  // Flushed before the rename, so that after a crash the target name does not lead to bytes that
  // never reached the disk.
  if (ok) ok = ::fsync(fd) == 0;
  // Closing can report a late write error, which must stop the rename.
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The new name reaches the disk with the folder; a failure here no longer loses the bytes.
  int folder = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return true;
}

void save_with_dialog(HostApp& app, CallReply call_reply, std::string suggested_name,
                      std::string extension, std::vector<std::uint8_t> bytes) {
  if (app.main_thread == nullptr || app.dialogs == nullptr)
    return call_reply.reject(HostError::storage);
  auto reply = std::make_shared<HandedReply>(std::move(call_reply), HostError::storage);
  // Shared so that copies of the nested callbacks copy a pointer and not the file's bytes.
  auto data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  HostApp* host = &app;
  bool handed = app.main_thread->post([host, reply, data, extension, suggested_name] {
    FileFilter filter{std::string(kFilterName), {extension}};
    host->dialogs->save(
        suggested_name, std::move(filter),
        [host, reply, data, extension](std::optional<std::filesystem::path> chosen) {
          if (!chosen) return (*reply)->reject(HostError::cancelled);
          std::string path = chosen->string();
          // No extension is added for the user: "ride.FIT" passes for "fit", but plain "ride" is
          // invalid.
          if (!has_expected_extension(path, extension)) return (*reply)->reject(HostError::invalid);
          auto write = [reply, data, path] {
            if (write_whole_file(path, *data)) {
              (*reply)->resolve(nullptr);
            } else {
              (*reply)->reject(HostError::storage);
            }
          };
          // Without a runtime the write happens directly on the thread that delivered the choice.
          if (host->runtime == nullptr) return write();
          host->runtime->spawn_blocking(write);
        });
  });
  if (!handed) reply->answer_fallback();
}

}  // namespace velandro
