/*
 * Posted work waits in a mutex-guarded queue until run_pending takes it out, oldest first, and
 * runs it on the calling thread.
 */
#include "fuzz/fuzz_main_thread.hpp"

namespace velandro::fuzz {

bool FuzzMainThread::post(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(mutex_);
  queue_.push_back(std::move(work));
  return true;
}

std::size_t FuzzMainThread::run_pending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (queue_.empty()) return ran;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so the work can itself call post without deadlock.
    work();
    ++ran;
  }
}

}  // namespace velandro::fuzz
