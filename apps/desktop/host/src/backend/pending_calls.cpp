/*
 * Keeps the cancel signals of running calls in one locked map and numbers them with tickets, so
 * that successive calls under one id can be told apart. Whichever of remove and cancel reaches an
 * entry first decides whether its signal fires.
 */
#include "backend/pending_calls.hpp"

#include <optional>

namespace velandro {

Result<std::uint64_t> PendingCalls::insert(const Uuid& id, Cancel cancel) {
  auto entries = entries_.lock();
  if (!entries) return HostError::busy;
  auto& calls = (*entries)->calls;
  // Checked before a Signal exists, because one built for a refused emplace would fire on
  // destruction.
  if (calls.size() >= kPendingCallsCapacity || calls.contains(id)) return HostError::busy;
  const auto ticket = (*entries)->next_ticket++;
  calls.emplace(id, Signal(std::move(cancel), ticket));
  return ticket;
}

void PendingCalls::remove(const Uuid& id, std::uint64_t ticket) {
  {
    auto entries = entries_.lock();
    if (!entries) return;
    auto& calls = (*entries)->calls;
    auto it = calls.find(id);
    // If id A ran with ticket 1, was cancelled and started again with ticket 2, a late remove(A,
    // 1) stops here.
    if (it == calls.end() || it->second.ticket != ticket) return;
    it->second.cancel = nullptr;  // disarmed: the call answered on its own
    calls.erase(it);
  }
}

Status<> PendingCalls::cancel(const Uuid& id) {
  std::optional<Signal> taken;
  {
    auto entries = entries_.lock();
    if (!entries) return HostError::busy;
    auto& calls = (*entries)->calls;
    auto it = calls.find(id);
    if (it == calls.end()) return Unit{};
    // The move empties the map's signal, so the erase under the lock fires nothing.
    taken.emplace(std::move(it->second));
    calls.erase(it);
  }
  taken.reset();  // fires outside the lock
  return Unit{};
}

std::size_t PendingCalls::size() {
  auto entries = entries_.lock();
  return entries ? (*entries)->calls.size() : 0;
}

bool PendingCalls::contains(const Uuid& id) {
  auto entries = entries_.lock();
  return entries && (*entries)->calls.contains(id);
}

}  // namespace velandro
