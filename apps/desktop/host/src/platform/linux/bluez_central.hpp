#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ble_central.hpp"

namespace velandro {

class BluezBus;

// The Bluetooth LE central on Linux: BlueZ 5 on the system bus (or the bus at `bus_address`).
// D-Bus traffic runs on a thread of its own; error details stay here.
class BluezCentral final : public BleCentral {
 public:
  explicit BluezCentral(std::optional<std::string> bus_address = std::nullopt);
  ~BluezCentral() override;
  BluezCentral(const BluezCentral&) = delete;
  BluezCentral& operator=(const BluezCentral&) = delete;

  void first_adapter(BleCallback<std::shared_ptr<BleAdapter>> done) override;

 private:
  std::shared_ptr<BluezBus> bus_;
};

}  // namespace velandro
