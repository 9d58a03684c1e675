#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/main_thread.hpp"

namespace velandro::fuzz {

// The main thread of the fuzz target: the thread that delivers the inputs, running posted work
// only while it drains an input.
class FuzzMainThread final : public MainThread {
 public:
  FuzzMainThread() : owner_(std::this_thread::get_id()) {}

  bool post(std::function<void()> work) override;
  bool is_current() const override { return std::this_thread::get_id() == owner_; }

  // Runs what is queued (and what that queues); answers how many tasks ran.
  std::size_t run_pending();

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace velandro::fuzz
