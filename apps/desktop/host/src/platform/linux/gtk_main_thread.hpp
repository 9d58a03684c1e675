#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/main_thread.hpp"

namespace velandro {

// The GLib main loop's thread. Posted work runs in the order posted, from one idle source that
// drains a queue, so no two posts can overtake each other.
class GtkMainThread final : public MainThread {
 public:
  GtkMainThread();
  ~GtkMainThread() override;

  bool post(std::function<void()> work) override;
  bool is_current() const override;

  // After stop() every post answers false; work still queued is dropped.
  void stop();

 private:
  static int drain(void* self);

  std::thread::id owner_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
  bool stopped_ = false;
};

}  // namespace velandro
