#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/ble_central.hpp"

namespace velandro {

struct SimPowerRange {
  std::int16_t minimum = 0;
  std::int16_t maximum = 2000;
  std::uint16_t increment = 1;
};

enum class SimControlPointFault { none, silent, wrong_opcode, malformed };

struct SimTrainerSettings {
  bool starts_with_control = false;
  bool can_pause = true;
  bool power_target_supported = true;
  bool simulation_supported = true;
  SimPowerRange power_range;
  SimControlPointFault control_point_fault = SimControlPointFault::none;
  double lag_seconds = 1.5;  // time constant of power following its target
  double noise_watts = 3.0;  // standard deviation of the measured power
  bool heart_rate_in_bike_data = false;
};

// A fitness machine's control point and its measurements. Deterministic for a seed.
class SimTrainerModel {
 public:
  SimTrainerModel(SimTrainerSettings settings, std::uint32_t seed);

  struct ControlOutcome {
    std::optional<BleBytes> indication;  // on the control point
    std::vector<BleBytes> statuses;      // Fitness Machine Status notifications
  };
  ControlOutcome control_point(std::span<const std::uint8_t> request);

  // Advances the model by `seconds` and answers one Indoor Bike Data value.
  BleBytes indoor_bike_data(double seconds);
  BleBytes feature() const;
  BleBytes power_range() const;
  // Control taken away by the machine (Status 0xFF).
  BleBytes lose_control();

  bool has_control() const noexcept { return has_control_; }
  int target_watts() const noexcept { return target_watts_; }
  double power_watts() const noexcept { return power_; }

 private:
  double goal_watts() const;

  SimTrainerSettings settings_;
  std::mt19937 random_;
  bool has_control_;
  bool running_ = false;
  bool paused_ = false;
  enum class Mode { free, erg, simulation } mode_ = Mode::free;
  int target_watts_ = 0;
  int grade_hundredths_ = 0;
  double power_ = 0;
  double cadence_ = 0;
};

// A heart-rate strap: 8- or 16-bit measurements with contact detected.
class SimHeartRateModel {
 public:
  explicit SimHeartRateModel(std::uint32_t seed, int resting_bpm = 62);
  BleBytes measurement(bool sixteen_bit, double effort_watts);

 private:
  std::mt19937 random_;
  double bpm_;
  int resting_;
};

}  // namespace velandro
