#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble_central.hpp"
#include "platform/sim/sim_trainer.hpp"

namespace velandro {

// How a simulated call misbehaves: fail, never answer, answer late, or (the adapter only)
// refuse access.
enum class SimFaultMode { fail, hang, delay, unauthorized };

// A misbehaving call. `call` names a BleCentral call ("first_adapter", "open_events",
// "state", "start_scan", "stop_scan", "known_peripherals", "peripheral", "advertisement",
// "connect", "is_connected", "disconnect", "discover", "open_notifications", "subscribe",
// "read", "write"); `target` narrows it to a device address or a 16-bit characteristic in
// lowercase hex ("2ad9"); `times` counts how many calls it hits (-1: all).
struct SimFault {
  std::string call;
  std::string target;
  SimFaultMode mode = SimFaultMode::fail;
  int times = -1;
  int delay_ms = 0;
};

struct SimCharacteristicSpec {
  std::uint16_t service = 0;
  std::uint16_t uuid = 0;
  bool read = false, write = false, notify = false, indicate = false;
  BleBytes value;
};

enum class SimDeviceKind { trainer, heart_rate, other };

struct SimDeviceSpec {
  SimDeviceKind kind = SimDeviceKind::trainer;
  BleAddress address;
  std::optional<std::string> name;
  std::vector<std::uint16_t> advertised;  // 16-bit service UUIDs
  bool known = false;                     // in the known list before any scan
  int appears_after_ms = 0;               // of scanning, before it is seen; -1 never
  bool control_point_indicate = true;
  SimTrainerSettings trainer;
  bool heart_rate_16bit = false;
  int telemetry_hz = 4;                      // 0: no periodic measurements
  int connect_ms = 0;                        // how long a connect takes
  std::vector<SimCharacteristicSpec> extra;  // more characteristics (off-list services, ...)
};

// A step of a scenario's timeline, in ms after the first connection of `device` (the first
// trainer when empty): "drop" the link, "power-off"/"power-on" the adapter, "lose-control",
// "status" (send `bytes` on Fitness Machine Status), "refuse-connects" (`count` connects
// fail, -1 all).
struct SimTimelineStep {
  int at_ms = 0;
  std::string action;
  std::string device;
  BleBytes bytes;
  int count = 1;
};

struct SimScenario {
  bool adapter_present = true;
  BleAdapterPower power = BleAdapterPower::powered_on;
  std::uint32_t seed = 1;
  int advertise_every_ms = 100;
  std::vector<SimDeviceSpec> devices;
  std::vector<SimFault> faults;
  std::vector<SimTimelineStep> timeline;
};

SimDeviceSpec sim_trainer_device();
SimDeviceSpec sim_heart_rate_device();

// A named scenario ("happy-ride", "needs-request-control", ...); nothing for an unknown name.
std::optional<SimScenario> named_sim_scenario(const std::string& name);
std::vector<std::string> sim_scenario_names();

// A scenario as JSON: {"base": name, "seed", "power", "faults": [...], "timeline": [...]}.
// Answers an error text for anything it cannot read.
std::optional<SimScenario> parse_sim_scenario(const nlohmann::json& json, std::string& error);

// A scenario named on a command line: a scenario name, a JSON text, or "@" and a file holding
// JSON. Nothing, with `error` set, when it names no scenario.
std::optional<SimScenario> sim_scenario_from_spec(const std::string& spec, std::string& error);

}  // namespace velandro
