/*
 * Builds the scenarios that drive the simulated central, either from a built-in table or from JSON
 * layered on a table entry. A spec string is first resolved to text, which goes to the JSON parser
 * if it starts with a brace and to the name lookup otherwise. The parser itself starts from a
 * named entry and applies its overrides to that copy. Table entries are factories, so a caller can
 * change the scenario it gets without affecting later lookups. Parsing failures give an empty
 * optional, with the first problem found described in the caller's error string.
 */
#include "platform/sim/sim_scenario.hpp"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace velandro {
namespace {

// The trainer must stay at index 0, because the table below adjusts it through devices[0].
SimScenario two_devices() {
  SimScenario s;
  s.devices = {sim_trainer_device(), sim_heart_rate_device()};
  return s;
}

// Leaves the device empty, which selects the first trainer, so the table's times count from that
// trainer's first connection.
SimTimelineStep step(int at, std::string action, BleBytes bytes = {}, int count = 1) {
  SimTimelineStep s;
  s.at_ms = at;
  s.action = std::move(action);
  s.bytes = std::move(bytes);
  s.count = count;
  return s;
}

// The static table is built on the first call, with thread-safe initialization, and lives until
// exit, so the returned reference stays valid.
const std::map<std::string, std::function<SimScenario()>>& scenarios() {
  static const std::map<std::string, std::function<SimScenario()>> table = {
      {"happy-ride",
       [] {
         auto s = two_devices();
         s.devices[0].trainer.starts_with_control = true;
         return s;
       }},
      {"needs-request-control", [] { return two_devices(); }},
      {"pause-unsupported",
       [] {
         auto s = two_devices();
         s.devices[0].trainer.can_pause = false;
         return s;
       }},
      {"drop-reconnect-attempt-2",
       [] {
         auto s = two_devices();
         // The refusal is listed ahead of the drop due at the same time, because a reconnect could
         // otherwise start before it is armed. With a count of 1, the first reconnect fails and
         // the second can succeed.
         s.timeline = {step(3000, "refuse-connects", {}, 1), step(3000, "drop")};
         return s;
       }},
      // The same drop well after pairing, once the ride is under way.
      {"drop-mid-ride",
       [] {
         auto s = two_devices();
         s.devices[0].trainer.starts_with_control = true;
         s.timeline = {step(20000, "refuse-connects", {}, 1), step(20000, "drop")};
         return s;
       }},
      {"reconnect-exhausted",
       [] {
         auto s = two_devices();
         // A count of -1 refuses connects without limit, so no reconnect after the drop gets
         // through.
         s.timeline = {step(3000, "refuse-connects", {}, -1), step(3000, "drop")};
         return s;
       }},
      {"adapter-off-during-wait",
       [] {
         auto s = two_devices();
         // Power goes off 100 ms after the drop, while a reconnect may still be waiting, and comes
         // back 2900 ms later.
         s.timeline = {step(3000, "drop"), step(3100, "power-off"), step(6000, "power-on")};
         return s;
       }},
      {"safety-key",
       [] {
         auto s = two_devices();
         s.timeline = {step(5000, "status", {0x03})};
         return s;
       }},
      {"no-indicate-control-point",
       [] {
         auto s = two_devices();
         s.devices[0].control_point_indicate = false;
         return s;
       }},
      {"no-power-target",
       [] {
         auto s = two_devices();
         s.devices[0].trainer.power_target_supported = false;
         return s;
       }},
      {"silent-control-point",
       [] {
         auto s = two_devices();
         s.devices[0].trainer.control_point_fault = SimControlPointFault::silent;
         return s;
       }},
      {"no-adapter",
       [] {
         auto s = two_devices();
         s.adapter_present = false;
         return s;
       }},
      {"adapter-denied",
       [] {
         auto s = two_devices();
         // The fault's times field keeps its default of -1, so a retry is refused as well.
         s.faults = {SimFault{"first_adapter", "", SimFaultMode::unauthorized}};
         return s;
       }},
      {"adapter-off",
       [] {
         auto s = two_devices();
         s.power = BleAdapterPower::powered_off;
         return s;
       }},
  };
  return table;
}

// An unknown word gives nothing instead of falling back to fail, so a misspelled mode makes the
// parser reject the scenario.
std::optional<SimFaultMode> fault_mode(const std::string& word) {
  if (word == "fail") return SimFaultMode::fail;
  if (word == "hang") return SimFaultMode::hang;
  if (word == "delay") return SimFaultMode::delay;
  if (word == "unauthorized") return SimFaultMode::unauthorized;
  return std::nullopt;
}

}  // namespace

SimDeviceSpec sim_trainer_device() {
  SimDeviceSpec d;
  d.kind = SimDeviceKind::trainer;
  d.address = {{0xC0, 0xFF, 0xEE, 0x00, 0x00, 0x01}};
  d.name = "Velandro Sim Trainer";
  d.advertised = {0x1826};
  d.connect_ms = 20;
  return d;
}

SimDeviceSpec sim_heart_rate_device() {
  SimDeviceSpec d;
  d.kind = SimDeviceKind::heart_rate;
  d.address = {{0xC0, 0xFF, 0xEE, 0x00, 0x00, 0x02}};
  d.name = "Velandro Sim HR";
  d.advertised = {0x180D, 0x180F};
  d.telemetry_hz = 1;
  d.connect_ms = 20;
  return d;
}

std::optional<SimScenario> named_sim_scenario(const std::string& name) {
  auto it = scenarios().find(name);
  if (it == scenarios().end()) return std::nullopt;
  return it->second();
}

std::vector<std::string> sim_scenario_names() {
  std::vector<std::string> names;
  // Names come out in the map's alphabetical order, not in the order the table is written.
  for (const auto& [name, make] : scenarios()) names.push_back(name);
  return names;
}

namespace {

// Reads the field `key` of `object` into `out` when it is there; a value of another type is
// refused with a message naming the field (`where` is the path to `object`, e.g. "faults[0].").
template <class T>
bool read_field(const nlohmann::json& object, const std::string& where, const char* key, T& out,
                std::string& error) {
  // An absent key counts as success and leaves out untouched, so whatever the caller stored there
  // is the default. Required keys therefore need their own contains check.
  auto it = object.find(key);
  if (it == object.end()) return true;
  try {
    out = it->get<T>();
    return true;
  } catch (const nlohmann::json::exception&) {
    error = "scenario field " + where + key + " has the wrong type";
    return false;
  }
}

// The "bytes" field: a list of byte values 0 to 255.
bool read_bytes(const nlohmann::json& object, const std::string& where, BleBytes& out,
                std::string& error) {
  // Values are read wide so that -1 or 256 reaches the range check; converting straight to bytes
  // would wrap 256 to 0.
  std::vector<long long> values;
  if (!read_field(object, where, "bytes", values, error)) return false;
  out.clear();
  for (long long v : values) {
    if (v < 0 || v > 255) {
      error = "scenario field " + where + "bytes has the wrong type";
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

// The entries of the list field `key` (absent: none); anything but a list of objects is refused.
std::optional<std::vector<nlohmann::json>> read_objects(const nlohmann::json& object,
                                                        const char* key, std::string& error) {
  // An empty list and an empty optional mean different things here: a missing key gives the list
  // and parsing goes on, while a malformed one stops it.
  std::vector<nlohmann::json> entries;
  auto it = object.find(key);
  if (it == object.end()) return entries;
  if (!it->is_array()) {
    error = std::string("scenario field ") + key + " has the wrong type";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < it->size(); ++i) {
    // Checking the type here means an entry such as 5 is reported as faults[0] having the wrong
    // type, not as lacking a call field.
    if (!(*it)[i].is_object()) {
      error =
          std::string("scenario field ") + key + "[" + std::to_string(i) + "] has the wrong type";
      return std::nullopt;
    }
    entries.push_back((*it)[i]);
  }
  return entries;
}

}  // namespace

std::optional<SimScenario> parse_sim_scenario(const nlohmann::json& json, std::string& error) {
  if (!json.is_object()) {
    error = "a scenario is a JSON object";
    return std::nullopt;
  }
  std::string base = "happy-ride";
  if (!read_field(json, "", "base", base, error)) return std::nullopt;
  auto scenario = named_sim_scenario(base);
  if (!scenario) {
    error = "unknown scenario " + base;
    return std::nullopt;
  }
  std::string power = "powered-on";
  int telemetry_hz = -1;
  // The chain stops at the first failure, so error names the first bad field. Seed and advertising
  // interval are read straight into the scenario, which keeps the base's values when they are
  // absent.
  if (!read_field(json, "", "seed", scenario->seed, error) ||
      !read_field(json, "", "advertiseEveryMs", scenario->advertise_every_ms, error) ||
      !read_field(json, "", "power", power, error) ||
      !read_field(json, "", "telemetryHz", telemetry_hz, error))
    return std::nullopt;
  // A base such as adapter-off brings its own power state, which the default word must not
  // overwrite when the JSON has no power key.
  if (json.contains("power")) {
    scenario->power = power == "powered-off" ? BleAdapterPower::powered_off
                      : power == "unknown"   ? BleAdapterPower::unknown
                                             : BleAdapterPower::powered_on;
  }
  // -1 marks an absent field, while 0 is a real setting that stops periodic measurements. A given
  // rate applies to every device, replacing the strap's preset 1 Hz too.
  if (telemetry_hz >= 0) {
    for (auto& d : scenario->devices) d.telemetry_hz = telemetry_hz;
  }
  auto faults = read_objects(json, "faults", error);
  // The timeline is not read once the faults have failed, which keeps the first error message
  // intact.
  auto timeline = faults ? read_objects(json, "timeline", error) : std::nullopt;
  if (!faults || !timeline) return std::nullopt;
  for (std::size_t i = 0; i < faults->size(); ++i) {
    const auto& f = (*faults)[i];
    const std::string where = "faults[" + std::to_string(i) + "].";
    std::string mode_word = "fail";
    SimFault fault;
    if (!f.contains("call")) {
      error = "scenario field " + where + "call is missing";
      return std::nullopt;
    }
    if (!read_field(f, where, "call", fault.call, error) ||
        !read_field(f, where, "mode", mode_word, error) ||
        !read_field(f, where, "target", fault.target, error) ||
        !read_field(f, where, "times", fault.times, error) ||
        !read_field(f, where, "delayMs", fault.delay_ms, error))
      return std::nullopt;
    auto mode = fault_mode(mode_word);
    if (!mode) {
      error = "unknown fault mode";
      return std::nullopt;
    }
    fault.mode = *mode;
    // Faults are added after those of the base, so a base of adapter-denied keeps its refusal at
    // the front of the list.
    scenario->faults.push_back(std::move(fault));
  }
  for (std::size_t i = 0; i < timeline->size(); ++i) {
    const auto& t = (*timeline)[i];
    const std::string where = "timeline[" + std::to_string(i) + "].";
    for (const char* required : {"atMs", "action"}) {
      if (!t.contains(required)) {
        error = "scenario field " + where + required + " is missing";
        return std::nullopt;
      }
    }
    SimTimelineStep step;
    if (!read_field(t, where, "atMs", step.at_ms, error) ||
        !read_field(t, where, "action", step.action, error) ||
        !read_field(t, where, "device", step.device, error) ||
        !read_bytes(t, where, step.bytes, error) ||
        !read_field(t, where, "count", step.count, error))
      return std::nullopt;
    // Steps are also appended and not sorted by time: on a base of drop-mid-ride, a step at 1000
    // ms sits behind the two at 20000 ms.
    scenario->timeline.push_back(std::move(step));
  }
  return scenario;
}

std::optional<SimScenario> sim_scenario_from_spec(const std::string& spec, std::string& error) {
  std::string text = spec;
  if (!spec.empty() && spec[0] == '@') {
    // A file that cannot be opened leaves the text empty, which matches no scenario name and ends
    // as an unknown scenario.
    std::ifstream file(spec.substr(1));
    std::stringstream all;
    all << file.rdbuf();
    text = all.str();
  }
  // Set before the lookup because named_sim_scenario gives no reason for a miss. The text remains
  // after a success, so callers must test the returned optional and not error.
  error = "unknown scenario " + spec;
  if (!text.empty() && text[0] == '{') {
    // With exceptions turned off, malformed JSON becomes a discarded value, which
    // parse_sim_scenario refuses because it is not an object.
    return parse_sim_scenario(nlohmann::json::parse(text, nullptr, false), error);
  }
  return named_sim_scenario(text);
}

}  // namespace velandro
