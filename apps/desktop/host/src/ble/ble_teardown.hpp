#pragma once

#include <boost/asio/awaitable.hpp>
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
boost::asio::awaitable<BleDropOutcome> drop_link(BleOwnerSession& session, const std::string& id,
                                                 const Uuid& link);
boost::asio::awaitable<Status<>> drop_ble_session(BleOwnerSession& session, const std::string& id,
                                                  const Uuid& link);

// Takes every link out of the table, aborting their notification tasks; answers their
// peripherals.
BlePeripherals drain_links(BleLinks& links);

// Disconnects every peripheral at once and waits until each answered or `limit` ran out.
boost::asio::awaitable<void> disconnect_all(BlePeripherals peripherals,
                                            std::chrono::milliseconds limit);

// Closes the session for good; never fails.
boost::asio::awaitable<void> close_ble_sessions(std::shared_ptr<BleOwnerSession> session);

// Takes the bridge's current owner session, if any, and closes it; never fails.
boost::asio::awaitable<void> close_current_session(BleBridge& bridge);

}  // namespace velandro
