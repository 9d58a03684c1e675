#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "ble/ble_request.hpp"
#include "ble/ble_session.hpp"

namespace velandro {

// Runs one parsed operation (all but "close") on an owner session, as a task on the runtime
// that is suspended, not holding a worker, while it waits for the radio or a lock.
boost::asio::awaitable<Result<nlohmann::json>> run_ble_operation(
    std::shared_ptr<BleOwnerSession> session, Operation operation);

// Exactly 64 ASCII hex digits, either case.
bool device_id_well_formed(const std::string& id);

// The peripheral whose device id is exactly `id`.
std::shared_ptr<BlePeripheral> find_peripheral(const BlePeripherals& peripherals,
                                               const std::string& id);

}  // namespace velandro
