/*
 * Turns a chosen path into a JSON object with the file's name and its base64 content. The
 * extension is checked before the file is opened; type and size are then taken from the open
 * descriptor, and the read itself is capped. The descriptor closes itself on every return.
 */
#include "shell/import_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/base64.hpp"
#include "common/utf8.hpp"

namespace velandro {
namespace {

// Sole owner of one descriptor. Copying is forbidden because two owners would close the same
// number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Reads until end of file or `cap` bytes; nothing on a read error.
std::optional<std::vector<std::uint8_t>> read_capped(int fd, std::size_t cap) {
  std::vector<std::uint8_t> bytes;
  std::size_t chunk = 64 * 1024;
  while (bytes.size() < cap) {
    std::size_t want = std::min(chunk, cap - bytes.size());
    std::size_t at = bytes.size();
    // Room is made before each read and cut back to what arrived. A file of 150,000 bytes can come
    // as 65,536, 65,536 and 18,928, then 0 for the end.
    bytes.resize(at + want);
    ssize_t got = ::read(fd, bytes.data() + at, want);
    if (got < 0) {
      if (errno == EINTR) {
        // An interrupted read delivered nothing, so the added room is dropped before trying again.
        bytes.resize(at);
        continue;
      }
      return std::nullopt;
    }
    bytes.resize(at + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return bytes;
}

}  // namespace

Result<nlohmann::json> read_import_file(const std::string& path, const FileLimits& limits) {
  if (!import_extension(path)) return HostError::invalid;

  // O_NONBLOCK keeps a FIFO from holding the open; only a regular file is read afterwards.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return HostError::storage;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return HostError::storage;
  // fstat describes the file already open, so replacing the path meanwhile cannot change what was
  // checked.
  if (!S_ISREG(info.st_mode)) return HostError::invalid;
  if (static_cast<std::uintmax_t>(info.st_size) > limits.import_max) return HostError::invalid;

  std::string_view name = path_file_name(path);
  // The JSON library throws when it serialises a string that is not valid UTF-8.
  if (name.empty() || !is_valid_utf8(name)) return HostError::invalid;

  // Regular files never block, so the flag can stay.
  auto bytes = read_capped(file.get(), limits.import_max + 1);
  if (!bytes) return HostError::storage;
  // The cap is one byte above the limit, so a file that grew after fstat shows up as 5,000,001
  // bytes and is turned down, not cut short.
  if (bytes->size() > limits.import_max) return HostError::invalid;

  nlohmann::json answer = nlohmann::json::object();
  answer["name"] = std::string(name);
  answer["data"] = base64_encode(*bytes);
  return answer;
}

}  // namespace velandro
