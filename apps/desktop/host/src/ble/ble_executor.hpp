#pragma once

#include <nlohmann/json.hpp>

#include "ble/ble_request.hpp"
#include "ble/ble_session.hpp"

namespace velandro {

// Runs one parsed operation (all but "close") on an owner session.
Result<nlohmann::json> run_ble_operation(BleOwnerSession& session, const Operation& operation);

// Exactly 64 ASCII hex digits, either case.
bool device_id_well_formed(const std::string& id);

// The peripheral whose device id is exactly `id`.
std::shared_ptr<BlePeripheral> find_peripheral(const BlePeripherals& peripherals,
                                               const std::string& id);

}  // namespace velandro
