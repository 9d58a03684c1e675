#pragma once

// The system's own sleep inhibitor: logind's "sleep:idle" lock on the system bus. The screen
// saver's suspension keeps the display on but not the machine out of sleep; this lock does,
// for as long as its file descriptor stays open. Main thread only.
#include <optional>

#include "platform/keep_awake.hpp"

namespace velandro {

class LogindSleepLock {
 public:
  explicit LogindSleepLock(int fd) : fd_(fd) {}
  LogindSleepLock(LogindSleepLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LogindSleepLock& operator=(LogindSleepLock&& other) noexcept;
  LogindSleepLock(const LogindSleepLock&) = delete;
  LogindSleepLock& operator=(const LogindSleepLock&) = delete;
  ~LogindSleepLock();  // closing the descriptor releases the lock

 private:
  int fd_;
};

// Asks logind (org.freedesktop.login1 on the system bus, DBUS_SYSTEM_BUS_ADDRESS when set) for
// a blocking "sleep:idle" lock naming the application and the reason; nothing when there is no
// system bus or no logind, or it refuses. The call is bounded, so a stuck bus cannot hold the
// main thread for long.
std::optional<LogindSleepLock> take_logind_sleep_lock(const KeepAwakeReason& reason);

}  // namespace velandro
