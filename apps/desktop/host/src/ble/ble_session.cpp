/*
 * Takes a session's link lock and hands the held guard to the caller on success.
 */
#include "ble/ble_session.hpp"

namespace velandro {

Result<BleLinksGuard> lock_links(BleOwnerSession& session) {
  auto guard = session.links.lock();
  if (!guard) return HostError::busy;
  if ((*guard)->closed) return HostError::cancelled;
  return std::move(*guard);
}

}  // namespace velandro
