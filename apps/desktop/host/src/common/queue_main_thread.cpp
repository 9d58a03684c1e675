/*
 * Keeps posted work in a queue under one mutex, and the thread that calls run() takes it out in
 * order. Before that call no thread counts as current.
 */
#include "common/queue_main_thread.hpp"

namespace velandro {

QueueMainThread::~QueueMainThread() { stop(); }

bool QueueMainThread::post(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (stopped_) return false;
  queue_.push_back(std::move(work));
  ready_.notify_one();
  return true;
}

bool QueueMainThread::is_current() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return owner_ == std::this_thread::get_id();
}

void QueueMainThread::run() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    owner_ = std::this_thread::get_id();
  }
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      ready_.wait(hold, [&] { return stopped_ || !queue_.empty(); });
      // After stop() the loop still runs what was queued before and leaves once the queue is
      // empty.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the mutex, so the work may itself call post() or stop().
    work();
  }
}

void QueueMainThread::stop() {
  std::lock_guard<std::mutex> hold(mutex_);
  stopped_ = true;
  ready_.notify_all();
}

}  // namespace velandro
