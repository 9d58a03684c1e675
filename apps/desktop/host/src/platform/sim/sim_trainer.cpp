/*
 * Models the trainer and the heart-rate strap as state machines that consume and produce raw
 * characteristic bytes. Control point requests change the trainer's control, mode and run state;
 * goal_watts turns that state into a power goal, and each telemetry call moves the smoothed power
 * and cadence towards it. Telemetry therefore depends on earlier requests and on the sequence of
 * calls, not just on its arguments. Random variation comes from seeded generators held by the
 * models.
 */
#include "platform/sim/sim_trainer.hpp"

#include <algorithm>
#include <cmath>

namespace velandro {
namespace {

constexpr std::uint8_t kResponse = 0x80;
enum Result : std::uint8_t {
  kSuccess = 1,
  kNotSupported = 2,
  kInvalidParameter = 3,
  kFailed = 4,
  kNotPermitted = 5
};

// Writes the low byte first, in two's complement for negatives: 260 becomes 04 01 and -10 becomes
// F6 FF.
void put16(BleBytes& out, int value) {
  auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(BleBytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i) & 0xFF));
}

}  // namespace

SimTrainerModel::SimTrainerModel(SimTrainerSettings settings, std::uint32_t seed)
    : settings_(settings), random_(seed), has_control_(settings.starts_with_control) {}

SimTrainerModel::ControlOutcome SimTrainerModel::control_point(
    std::span<const std::uint8_t> request) {
  ControlOutcome out;
  if (request.empty()) return out;
  const std::uint8_t op = request[0];
  std::uint8_t result = kSuccess;
  // Opcode 0x00 is the request for control, so it must pass without control; otherwise a client
  // could never obtain it.
  if (op != 0x00 && !has_control_) {
    result = kNotPermitted;
  } else {
    switch (op) {
      case 0x00:
        has_control_ = true;
        break;
      case 0x05: {
        // A wrong length is reported as an invalid parameter even when power targets are
        // unsupported.
        if (request.size() != 3 || !settings_.power_target_supported) {
          result = request.size() != 3 ? kInvalidParameter : kNotSupported;
          break;
        }
        int watts = static_cast<std::int16_t>(request[1] | request[2] << 8);
        const auto& r = settings_.power_range;
        // Steps count from the minimum, not from zero: with a minimum of 25 and an increment of 5,
        // 150 is accepted and 152 is not. An increment of 0 skips the check and avoids a modulo by
        // zero.
        bool aligned = r.increment == 0 || (watts - r.minimum) % r.increment == 0;
        if (watts < r.minimum || watts > r.maximum || !aligned) {
          result = kInvalidParameter;
          break;
        }
        target_watts_ = watts;
        mode_ = Mode::erg;
        running_ = true;
        paused_ = false;
        BleBytes status{0x08};
        put16(status, watts);
        out.statuses.push_back(status);
        break;
      }
      case 0x07:
        running_ = true;
        paused_ = false;
        out.statuses.push_back({0x04});
        break;
      case 0x08:
        if (request.size() != 2 || (request[1] != 1 && request[1] != 2)) {
          result = kInvalidParameter;
        } else if (request[1] == 2 && !settings_.can_pause) {
          result = kNotSupported;
        } else {
          // Pause keeps the mode, so a later 0x07 resumes the same target or grade. Stop resets it
          // to free, so the next start aims for 150 W.
          paused_ = request[1] == 2;
          running_ = false;
          if (request[1] == 1) mode_ = Mode::free;
          out.statuses.push_back({0x02, request[1]});
        }
        break;
      case 0x11:
        if (!settings_.simulation_supported) {
          result = kNotSupported;
        } else if (request.size() != 7) {
          result = kInvalidParameter;
        } else {
          // The grade is a signed little-endian value in hundredths of a percent, after the two
          // wind speed bytes. Those and the remaining parameters are only echoed in the status.
          grade_hundredths_ = static_cast<std::int16_t>(request[3] | request[4] << 8);
          mode_ = Mode::simulation;
          running_ = true;
          paused_ = false;
          BleBytes status{0x12};
          status.insert(status.end(), request.begin() + 1, request.end());
          out.statuses.push_back(status);
        }
        break;
      default:
        result = kNotSupported;
    }
  }
  // The fault alters just the reply. By now the request has taken effect, so a silent trainer
  // still follows the new target and its statuses are still returned.
  switch (settings_.control_point_fault) {
    case SimControlPointFault::none:
      out.indication = BleBytes{kResponse, op, result};
      break;
    case SimControlPointFault::silent:
      break;
    case SimControlPointFault::wrong_opcode:
      // Flipping the lowest bit guarantees a different opcode, for example 0x04 in answer to 0x05.
      out.indication = BleBytes{kResponse, static_cast<std::uint8_t>(op ^ 0x01), result};
      break;
    case SimControlPointFault::malformed:
      out.indication = BleBytes{0x81, op};
      break;
  }
  return out;
}

double SimTrainerModel::goal_watts() const {
  if (!running_ || paused_) return 0;
  switch (mode_) {
    case Mode::erg:
      return target_watts_;
    case Mode::simulation:
      // A 4 percent grade is stored as 400 and gives 260 W. The clamp takes over below -4.8 and
      // above 17.6 percent.
      return std::clamp(160.0 + 25.0 * grade_hundredths_ / 100.0, 40.0, 600.0);
    case Mode::free:
      break;
  }
  return 150;
}

BleBytes SimTrainerModel::indoor_bike_data(double seconds) {
  const double goal = goal_watts();
  // Exponential smoothing over the elapsed seconds: when they equal the lag, 63 percent of the gap
  // closes, so power goes from 0 to about 126 W for a goal of 200. The floor of 0.01 prevents
  // division by zero.
  const double follow = 1.0 - std::exp(-seconds / std::max(settings_.lag_seconds, 0.01));
  power_ += (goal - power_) * follow;
  std::normal_distribution<double> noise(0.0, settings_.noise_watts);
  // Noise is added to the reported value and not to power_, so it never accumulates. A stopped
  // trainer coasts down without it.
  double measured = goal > 0 ? std::max(0.0, power_ + noise(random_)) : std::max(0.0, power_);
  double cadence_goal = goal > 0 ? 88.0 : 0.0;
  cadence_ += (cadence_goal - cadence_) * follow;
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  double cadence = std::max(0.0, cadence_ + (goal > 0 ? jitter(random_) : 0.0));
  // A rough flat-road speed for the power: v grows with the cube root of the power.
  double speed_kmh = measured > 0 ? 3.6 * std::cbrt(measured / 0.4) : 0.0;

  std::uint16_t flags = 0x0044;  // speed present, cadence, power
  if (settings_.heart_rate_in_bike_data) flags |= 0x0200;
  BleBytes out;
  put16(out, flags);
  // Fields must follow in the order the flags imply. Speed is in 0.01 km/h and cadence in half
  // revolutions, so 88 rpm is sent as 176.
  put16(out, static_cast<int>(std::lround(speed_kmh * 100)));
  put16(out, static_cast<int>(std::lround(cadence * 2)));
  put16(out, static_cast<int>(std::lround(measured)));
  if (settings_.heart_rate_in_bike_data)
    out.push_back(static_cast<std::uint8_t>(std::clamp(90.0 + measured / 5.0, 0.0, 255.0)));
  return out;
}

BleBytes SimTrainerModel::feature() const {
  std::uint32_t machine = 1u << 1 | 1u << 14;  // cadence, power measurement
  std::uint32_t targets = 0;
  // These bits must agree with control_point, which answers not supported for the same two
  // settings.
  if (settings_.power_target_supported) targets |= 1u << 3;
  if (settings_.simulation_supported) targets |= 1u << 13;
  BleBytes out;
  put32(out, machine);
  put32(out, targets);
  return out;
}

BleBytes SimTrainerModel::power_range() const {
  BleBytes out;
  put16(out, settings_.power_range.minimum);
  put16(out, settings_.power_range.maximum);
  put16(out, settings_.power_range.increment);
  return out;
}

BleBytes SimTrainerModel::lose_control() {
  // Mode and target stay as they were, so the trainer keeps riding to its last goal while refusing
  // requests until control is asked for again.
  has_control_ = false;
  return {0xFF};
}

SimHeartRateModel::SimHeartRateModel(std::uint32_t seed, int resting_bpm)
    : random_(seed), bpm_(resting_bpm), resting_(resting_bpm) {}

BleBytes SimHeartRateModel::measurement(bool sixteen_bit, double effort_watts) {
  double goal = resting_ + effort_watts / 3.0;
  // Each call closes a tenth of the gap whatever time has passed: at rest 60 with 180 W of effort
  // the goal is 120, and the first step reaches 66.
  bpm_ += (goal - bpm_) * 0.1;
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  // The upper limit of 250 keeps the value within the single byte of the short format.
  int bpm = static_cast<int>(std::lround(std::clamp(bpm_ + jitter(random_), 30.0, 250.0)));
  const std::uint8_t contact = 0x06;  // contact supported and detected
  if (!sixteen_bit) return {contact, static_cast<std::uint8_t>(bpm)};
  // Bit 0 tells the reader that the rate takes two bytes, so it must be set only in this format.
  BleBytes out{static_cast<std::uint8_t>(contact | 0x01)};
  put16(out, bpm);
  return out;
}

}  // namespace velandro
