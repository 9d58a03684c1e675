/*
 * Takes logind's inhibitor lock over D-Bus and wraps the descriptor it returns in a move-only
 * owner. The lock lasts until that owner closes the descriptor.
 */
#include "platform/linux/logind_sleep_inhibitor.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace velandro {
namespace {

constexpr int kCallTimeoutMs = 2000;

}  // namespace

LogindSleepLock& LogindSleepLock::operator=(LogindSleepLock&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep. A moved-from
  // lock holds -1, which the destructor skips.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LogindSleepLock::~LogindSleepLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<LogindSleepLock> take_logind_sleep_lock(const KeepAwakeReason& reason) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  const std::string who(reason.application);
  const std::string why(reason.reason);
  GUnixFDList* fds = nullptr;
  GVariant* answer = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
      "Inhibit", g_variant_new("(ssss)", "sleep:idle", who.c_str(), why.c_str(), "block"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr,
      nullptr);
  g_object_unref(bus);
  std::optional<LogindSleepLock> lock;
  if (answer != nullptr && fds != nullptr) {
    // The reply carries an index into the descriptor list, not a descriptor. g_unix_fd_list_get
    // duplicates the entry, so the lock's copy stays open when the list is released below.
    gint32 index = -1;
    g_variant_get(answer, "(h)", &index);
    int fd = g_unix_fd_list_get(fds, index, nullptr);
    if (fd >= 0) lock.emplace(fd);
  }
  if (answer != nullptr) g_variant_unref(answer);
  if (fds != nullptr) g_object_unref(fds);
  return lock;
}

}  // namespace velandro
