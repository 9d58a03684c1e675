#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "common/poisonable_mutex.hpp"
#include "common/result.hpp"
#include "common/uuid.hpp"

namespace velandro {

inline constexpr std::size_t kPendingCallsCapacity = 64;

// The running cancellable calls (backend calls and browser sign-ins) by the page's call id,
// each with its one-shot cancel signal. The lock is held only to insert, remove or take an
// entry; a signal fires outside it. A signal dropped without being fired or disarmed (the
// registry going away) fires too: an abandoned call counts as cancelled.
class PendingCalls {
 public:
  using Cancel = std::function<void()>;

  // "busy" when the lock is poisoned, 64 calls run, or the id is already running. Answers the
  // ticket that removes exactly this entry later.
  Result<std::uint64_t> insert(const Uuid& id, Cancel cancel);
  // Removes this call's own entry without firing it; a later call under the same id keeps its.
  void remove(const Uuid& id, std::uint64_t ticket);
  // Removes the entry and fires its signal; an unknown id is no error. "busy" when poisoned.
  Status<> cancel(const Uuid& id);

  std::size_t size();
  bool contains(const Uuid& id);
  // For tests of the poisoned registry.
  void poison() { entries_.lock()->poison(); }

 private:
  struct Signal {
    Cancel cancel;
    std::uint64_t ticket = 0;
    Signal(Cancel c, std::uint64_t t) : cancel(std::move(c)), ticket(t) {}
    Signal(Signal&& other) noexcept
        : cancel(std::exchange(other.cancel, nullptr)), ticket(other.ticket) {}
    Signal& operator=(Signal&&) = delete;
    ~Signal() {
      if (cancel) cancel();
    }
  };
  struct UuidLess {
    bool operator()(const Uuid& a, const Uuid& b) const { return a.bytes < b.bytes; }
  };
  struct Entries {
    std::map<Uuid, Signal, UuidLess> calls;
    std::uint64_t next_ticket = 1;
  };
  PoisonableMutex<Entries> entries_;
};

}  // namespace velandro
