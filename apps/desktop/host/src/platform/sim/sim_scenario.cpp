#include "platform/sim/sim_scenario.hpp"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace velandro {
namespace {

SimScenario two_devices() {
  SimScenario s;
  s.devices = {sim_trainer_device(), sim_heart_rate_device()};
  return s;
}

SimTimelineStep step(int at, std::string action, BleBytes bytes = {}, int count = 1) {
  SimTimelineStep s;
  s.at_ms = at;
  s.action = std::move(action);
  s.bytes = std::move(bytes);
  s.count = count;
  return s;
}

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
         s.timeline = {step(3000, "refuse-connects", {}, 1), step(3000, "drop")};
         return s;
       }},
      {"reconnect-exhausted",
       [] {
         auto s = two_devices();
         s.timeline = {step(3000, "refuse-connects", {}, -1), step(3000, "drop")};
         return s;
       }},
      {"adapter-off-during-wait",
       [] {
         auto s = two_devices();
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
  for (const auto& [name, make] : scenarios()) names.push_back(name);
  return names;
}

std::optional<SimScenario> parse_sim_scenario(const nlohmann::json& json, std::string& error) {
  if (!json.is_object()) {
    error = "a scenario is a JSON object";
    return std::nullopt;
  }
  std::string base = json.value("base", std::string("happy-ride"));
  auto scenario = named_sim_scenario(base);
  if (!scenario) {
    error = "unknown scenario " + base;
    return std::nullopt;
  }
  try {
    if (json.contains("seed")) scenario->seed = json.at("seed").get<std::uint32_t>();
    if (json.contains("advertiseEveryMs"))
      scenario->advertise_every_ms = json.at("advertiseEveryMs").get<int>();
    if (json.contains("power")) {
      std::string power = json.at("power").get<std::string>();
      scenario->power = power == "powered-off" ? BleAdapterPower::powered_off
                        : power == "unknown"   ? BleAdapterPower::unknown
                                               : BleAdapterPower::powered_on;
    }
    if (json.contains("telemetryHz")) {
      for (auto& d : scenario->devices) d.telemetry_hz = json.at("telemetryHz").get<int>();
    }
    for (const auto& f : json.value("faults", nlohmann::json::array())) {
      auto mode = fault_mode(f.value("mode", std::string("fail")));
      if (!mode) {
        error = "unknown fault mode";
        return std::nullopt;
      }
      scenario->faults.push_back(SimFault{f.at("call").get<std::string>(),
                                          f.value("target", std::string()), *mode,
                                          f.value("times", -1), f.value("delayMs", 0)});
    }
    for (const auto& t : json.value("timeline", nlohmann::json::array())) {
      SimTimelineStep s;
      s.at_ms = t.at("atMs").get<int>();
      s.action = t.at("action").get<std::string>();
      s.device = t.value("device", std::string());
      s.bytes = t.value("bytes", BleBytes{});
      s.count = t.value("count", 1);
      scenario->timeline.push_back(std::move(s));
    }
  } catch (const std::exception& e) {
    error = std::string("unreadable scenario: ") + e.what();
    return std::nullopt;
  }
  return scenario;
}

std::optional<SimScenario> sim_scenario_from_spec(const std::string& spec, std::string& error) {
  std::string text = spec;
  if (!spec.empty() && spec[0] == '@') {
    std::ifstream file(spec.substr(1));
    std::stringstream all;
    all << file.rdbuf();
    text = all.str();
  }
  error = "unknown scenario " + spec;
  if (!text.empty() && text[0] == '{') {
    return parse_sim_scenario(nlohmann::json::parse(text, nullptr, false), error);
  }
  return named_sim_scenario(text);
}

}  // namespace velandro
