#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/keep_awake.hpp"

namespace velandro {

// Keep-awake through the session's inhibit service (idle and suspend), by way of the
// window's GtkApplication. Where the session has no such service, the X server's screen-saver
// suspension stands in (screen saver and display power saving). Refused only when neither
// is there. Main thread only.
class GtkKeepAwake final : public KeepAwake {
 public:
  explicit GtkKeepAwake(std::function<GtkWindow*()> window);

  std::optional<std::uint64_t> acquire(const KeepAwakeReason& reason) override;
  void release(std::uint64_t token) override;

  // The token of a request held through the X server; session cookies are never 0.
  static constexpr std::uint64_t kScreenSaverToken = 0;

 private:
  GtkApplication* application(GtkWindow* window) const;

  std::function<GtkWindow*()> window_;
  GtkApplication* inhibited_by_ = nullptr;
};

}  // namespace velandro
