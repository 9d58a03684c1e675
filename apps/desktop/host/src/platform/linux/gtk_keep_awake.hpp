#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/keep_awake.hpp"
#include "platform/linux/logind_sleep_inhibitor.hpp"

namespace velandro {

// Keep-awake through the session's inhibit service (idle and suspend), by way of the
// window's GtkApplication. Where the session has no such service, the X server's screen-saver
// suspension keeps the display on. Either way logind's "sleep:idle" lock keeps the system out
// of sleep. Refused only when none of the three takes the request. Main thread only.
class GtkKeepAwake final : public KeepAwake {
 public:
  explicit GtkKeepAwake(std::function<GtkWindow*()> window);
  ~GtkKeepAwake() override;

  std::optional<std::uint64_t> acquire(const KeepAwakeReason& reason) override;
  void release(std::uint64_t token) override;

 private:
  // What one request holds; requests do not nest.
  struct Held {
    GtkApplication* application = nullptr;
    guint cookie = 0;  // the session's, never 0 when taken
    bool screen_saver_suspended = false;
    std::optional<LogindSleepLock> sleep_lock;
  };

  GtkApplication* application(GtkWindow* window) const;
  void release_held();

  std::function<GtkWindow*()> window_;
  std::optional<Held> held_;
  std::uint64_t next_token_ = 1;
};

}  // namespace velandro
