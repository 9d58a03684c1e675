#pragma once

#include <string>
#include <string_view>

#include "platform/ble_central.hpp"

namespace velandro {

// The name of a device towards the page: lowercase hex SHA-256 of "velandro:ble:" and the
// address as upper-case "AA:BB:CC:DD:EE:FF". Stable across runs.
std::string device_id(const BleAddress& address);

// "AA:BB:CC:DD:EE:FF".
std::string address_text(const BleAddress& address);

// An advertised name without C0 and C1 control characters, cut to 96 code points. Invalid
// UTF-8 sequences are replaced by U+FFFD first.
std::string clean_name(std::string_view name);

}  // namespace velandro
