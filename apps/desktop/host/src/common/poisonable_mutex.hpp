#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace velandro {

// A mutex around a value that stays broken once a holder failed inside it: a guard released
// while an exception unwinds, or one that calls poison(), marks it. Every later lock() answers
// nothing, so the command can refuse with its kind ("storage", "busy", "credential").
template <class T>
class PoisonableMutex {
 public:
  template <class... Args>
  explicit PoisonableMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_)
        owner_->poisoned_ = true;
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

    // Marks the lock broken: the state it guards can no longer be trusted.
    void poison() { owner_->poisoned_ = true; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the lock; nothing when it is poisoned.
  std::optional<Guard> lock() {
    Guard guard(this);
    if (poisoned_) return std::nullopt;
    return std::optional<Guard>(std::move(guard));
  }

  bool poisoned() {
    std::lock_guard<std::mutex> hold(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace velandro
