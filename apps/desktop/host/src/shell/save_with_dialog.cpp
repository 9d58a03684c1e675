#include "shell/save_with_dialog.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/main_thread.hpp"
#include "common/runtime.hpp"
#include "platform/dialogs.hpp"
#include "shell/file_rules.hpp"
#include "shell/handed_reply.hpp"

namespace velandro {

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // O_NONBLOCK: a FIFO without a reader fails at once instead of holding a pool thread.
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

void save_with_dialog(HostApp& app, CallReply call_reply, std::string suggested_name,
                      std::string extension, std::vector<std::uint8_t> bytes) {
  if (app.main_thread == nullptr || app.dialogs == nullptr)
    return call_reply.reject(HostError::storage);
  auto reply = std::make_shared<HandedReply>(std::move(call_reply), HostError::storage);
  auto data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  HostApp* host = &app;
  bool handed = app.main_thread->post([host, reply, data, extension, suggested_name] {
    FileFilter filter{std::string(kFilterName), {extension}};
    host->dialogs->save(
        suggested_name, std::move(filter),
        [host, reply, data, extension](std::optional<std::filesystem::path> chosen) {
          if (!chosen) return (*reply)->reject(HostError::cancelled);
          std::string path = chosen->string();
          if (!has_expected_extension(path, extension)) return (*reply)->reject(HostError::invalid);
          auto write = [reply, data, path] {
            if (write_whole_file(path, *data)) {
              (*reply)->resolve(nullptr);
            } else {
              (*reply)->reject(HostError::storage);
            }
          };
          if (host->runtime == nullptr) return write();
          host->runtime->spawn_blocking(write);
        });
  });
  if (!handed) reply->answer_fallback();
}

}  // namespace velandro
