#pragma once

// A lock for coroutines on the runtime: a task that waits for it is suspended, not blocking a
// worker, so a holder may wait across a radio call while the runtime's other tasks run on.
// Like PoisonableMutex it stays broken once a holder failed inside it (a guard released while
// an exception unwinds, or poison()): every later lock() answers nothing.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace velandro {

template <class T = std::monostate>
class AsyncMutex {
 public:
  template <class... Args>
  explicit AsyncMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ != nullptr) owner_->release(std::uncaught_exceptions() > exceptions_at_entry_);
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    void poison() { owner_->poison(); }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* owner)
        : owner_(owner), exceptions_at_entry_(std::uncaught_exceptions()) {}
    AsyncMutex* owner_;
    int exceptions_at_entry_;
  };

  // Waits (suspended) for the lock, first come first served; nothing when it is poisoned.
  boost::asio::awaitable<std::optional<Guard>> lock() {
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [this](auto handler) { this->enqueue(std::move(handler)); }, boost::asio::use_awaitable);
    Guard guard(this);
    if (poisoned()) co_return std::nullopt;
    co_return std::optional<Guard>(std::move(guard));
  }

  // The lock at once when nobody holds it or waits for it; nothing otherwise or when poisoned.
  std::optional<Guard> try_lock() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (held_ || poisoned_) return std::nullopt;
    held_ = true;
    return std::optional<Guard>(Guard(this));
  }

  bool poisoned() {
    std::lock_guard<std::mutex> hold(mutex_);
    return poisoned_;
  }

 private:
  // A suspended task and the executor it resumes on.
  struct Waiter {
    boost::asio::any_io_executor executor;
    boost::asio::any_completion_handler<void()> resume;
  };

  template <class Handler>
  void enqueue(Handler handler) {
    Waiter waiter{boost::asio::get_associated_executor(handler), std::move(handler)};
    std::unique_lock<std::mutex> hold(mutex_);
    if (held_) {
      waiters_.push_back(std::move(waiter));
      return;
    }
    held_ = true;
    hold.unlock();
    resume(std::move(waiter));
  }

  static void resume(Waiter waiter) {
    boost::asio::post(waiter.executor,
                      [handler = std::move(waiter.resume)]() mutable { std::move(handler)(); });
  }

  void poison() {
    std::lock_guard<std::mutex> hold(mutex_);
    poisoned_ = true;
  }

  // Hands the lock to the next waiter, or frees it.
  void release(bool failed) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (failed) poisoned_ = true;
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    Waiter next = std::move(waiters_.front());
    waiters_.pop_front();
    hold.unlock();
    resume(std::move(next));
  }

  std::mutex mutex_;
  bool held_ = false;
  bool poisoned_ = false;
  std::deque<Waiter> waiters_;
  T value_;
};

}  // namespace velandro
