#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ble/ble_session.hpp"

namespace velandro {

struct BleDropOutcome {
  Status<> status;
  // The removed link had a peripheral, so a disconnect was attempted.
  bool disconnected = false;
};

// Removes the link of `id` when its token is `link` and disconnects its peripheral; nothing
// matching is ok. The link is removed even when the disconnect fails ("ble").
BleDropOutcome drop_link(BleOwnerSession& session, const std::string& id, const Uuid& link);
Status<> drop_ble_session(BleOwnerSession& session, const std::string& id, const Uuid& link);

// Takes every link out of the table, aborting their notification tasks; answers their
// peripherals.
BlePeripherals drain_links(BleLinks& links);

// Disconnects every peripheral at once and waits until each answered or `limit` ran out.
void disconnect_all(const BlePeripherals& peripherals, std::chrono::milliseconds limit);

// Closes the session for good; never fails.
void close_ble_sessions(BleOwnerSession& session);

}  // namespace velandro
