#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/main_thread.hpp"

namespace velandro {

// A main thread without a window: a loop that runs posted work in order. Used by the headless
// harness and by tests.
class QueueMainThread final : public MainThread {
 public:
  QueueMainThread() = default;
  ~QueueMainThread() override;

  bool post(std::function<void()> work) override;
  bool is_current() const override;

  // Runs the loop on the calling thread until stop().
  void run();
  void stop();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
  std::thread::id owner_;
};

}  // namespace velandro
