#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble_central.hpp"
#include "platform/sim/sim_scenario.hpp"

namespace velandro {

// One recorded call on the simulated central.
struct SimCall {
  std::string call;
  std::string target;
  nlohmann::json detail;
  std::chrono::steady_clock::time_point at;
};

// Holds one call until the test releases it, to force a race without sleeping.
class SimGate {
 public:
  bool wait_entered(std::chrono::milliseconds limit = std::chrono::seconds(5));
  bool entered();
  // Lets the held call go on as it would have (its scenario fault included).
  void release();

 private:
  friend class SimWorld;
  void hold(std::function<void()> resume);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  std::function<void()> resume_;
};

class SimWorld;

// A simulated Bluetooth LE central with a fitness-machine trainer and a heart-rate strap,
// driven by a scenario. Every call is logged; faults make calls fail or hang; gates hold them.
class SimCentral final : public BleCentral {
 public:
  explicit SimCentral(SimScenario scenario);
  ~SimCentral() override;
  SimCentral(const SimCentral&) = delete;
  SimCentral& operator=(const SimCentral&) = delete;

  void first_adapter(BleCallback<std::shared_ptr<BleAdapter>> done) override;

  std::shared_ptr<SimGate> arm_gate(std::string call, std::string target = "");
  void add_fault(SimFault fault);
  std::vector<SimCall> calls(const std::string& call = "") const;
  // How many calls the log holds, without copying it.
  std::size_t call_count() const;

  // What the radio does by itself.
  void emit(BleAdapterEvent event);
  void drop_link(const BleAddress& address);
  void set_power(BleAdapterPower power);
  // A raw notification from the device, subscribed or not.
  void notify(const BleAddress& address, std::uint16_t service, std::uint16_t characteristic,
              BleBytes value);
  // One advertising round now, as if the scan timer fired.
  void advertise_now();

  bool connected(const BleAddress& address) const;
  bool scanning() const;
  std::optional<int> target_watts(const BleAddress& address) const;

 private:
  std::shared_ptr<SimWorld> world_;
};

}  // namespace velandro
