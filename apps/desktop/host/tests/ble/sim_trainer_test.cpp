// The simulated trainer and strap: the control point's answers, measurements that follow the
// target, and the heart-rate formats.
#ifdef VELANDRO_DEV_BUILD
#include "platform/sim/sim_trainer.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_scenario.hpp"

namespace velandro {
namespace {

// Runs one model through all the steps in order, because each answer depends on the state left by
// the steps before it. Requests 0x05 and 0x07 get result 5 until the third step, 0x00, takes
// control. The later 0x07 does not give control up: the 0x11 request after it is still accepted.
TEST(SimTrainer, ControlPointAnswersAsAFitnessMachine) {
  struct Step {
    BleBytes request;
    // An indication is 0x80, the request's first byte echoed, then the result: 1 accepted, 2 not
    // supported, 3 bad parameter, 5 not permitted.
    BleBytes indication;
    // Accepted changes are also reported as a status that carries the new value; refusals and the
    // plain control request report none.
    std::vector<BleBytes> statuses;
  };
  SimTrainerSettings settings;
  settings.power_range = {100, 1000, 5};
  settings.can_pause = false;
  SimTrainerModel model(settings, 1);
  // Targets are little-endian: 0xE8, 0x03 is 0x03E8, or 1000, which the range still includes. 50 W
  // is under the minimum of 100, and 202 W is no multiple of 5, so both get result 3.
  const Step steps[] = {
      {{0x05, 200, 0}, {0x80, 0x05, 5}, {}},  // not permitted before request control
      {{0x07}, {0x80, 0x07, 5}, {}},
      {{0x00}, {0x80, 0x00, 1}, {}},
      {{0x05, 200, 0}, {0x80, 0x05, 1}, {{0x08, 200, 0}}},
      {{0x05, 50, 0}, {0x80, 0x05, 3}, {}},                         // below the range
      {{0x05, 0xE8, 0x03}, {0x80, 0x05, 1}, {{0x08, 0xE8, 0x03}}},  // 1000 W, the maximum
      {{0x05, 0xEA, 0x03}, {0x80, 0x05, 3}, {}},  // 1002 W: off the 5 W step and range
      {{0x05, 202, 0}, {0x80, 0x05, 3}, {}},      // off the step
      {{0x08, 2}, {0x80, 0x08, 2}, {}},           // this trainer cannot pause
      {{0x08, 1}, {0x80, 0x08, 1}, {{0x02, 1}}},
      {{0x07}, {0x80, 0x07, 1}, {{0x04}}},
      {{0x11, 0, 0, 0x58, 0x02, 40, 51}, {0x80, 0x11, 1}, {{0x12, 0, 0, 0x58, 0x02, 40, 51}}},
      {{0x30}, {0x80, 0x30, 2}, {}},
  };
  for (const auto& s : steps) {
    auto out = model.control_point(s.request);
    // Asserted, not expected, because the next line dereferences the optional. The cast to int
    // makes a failure print the opcode as a number instead of a character.
    ASSERT_TRUE(out.indication.has_value());
    EXPECT_EQ(*out.indication, s.indication) << int(s.request[0]);
    EXPECT_EQ(out.statuses, s.statuses) << int(s.request[0]);
  }
  // Losing control returns the status byte to send, and the model then refuses the same 0x07 it
  // accepted above.
  EXPECT_EQ(model.lose_control(), BleBytes{0xFF});
  EXPECT_EQ(*model.control_point(BleBytes{0x07}).indication, (BleBytes{0x80, 0x07, 5}));
}

// Sends the same control request under each fault. Without a fault the indication would be 0x80,
// 0x00, 1, so the second row differs only in the echoed opcode, and the third is too short and
// starts with the wrong byte.
TEST(SimTrainer, ControlPointFaultsChangeTheIndication) {
  struct Row {
    SimControlPointFault fault;
    std::optional<BleBytes> indication;
  };
  const Row rows[] = {{SimControlPointFault::silent, std::nullopt},
                      {SimControlPointFault::wrong_opcode, BleBytes{0x80, 0x01, 1}},
                      {SimControlPointFault::malformed, BleBytes{0x81, 0x00}}};
  for (const auto& r : rows) {
    SimTrainerSettings settings;
    settings.control_point_fault = r.fault;
    SimTrainerModel model(settings, 1);
    EXPECT_EQ(model.control_point(BleBytes{0x00}).indication, r.indication);
  }
}

TEST(SimTrainer, PowerFollowsTheTargetWithLagAndSeededNoise) {
  SimTrainerSettings settings;
  // Control is held from the start, so the 0x05 request below is accepted without a 0x00 before
  // it.
  settings.starts_with_control = true;
  // Two models share seed 42 and must match byte for byte; the third has seed 43 and must differ
  // from them at least once.
  SimTrainerModel a(settings, 42), b(settings, 42), c(settings, 43);
  for (auto* m : {&a, &b, &c}) m->control_point(BleBytes{0x05, 0x2C, 0x01});  // 300 W
  // Power sits after two bytes each of flags, speed and cadence. The shift binds tighter than the
  // or, so bytes 0x2C, 0x01 give 0x012C = 300; the cast restores the sign.
  auto power_of = [](const BleBytes& v) { return static_cast<std::int16_t>(v[6] | v[7] << 8); };
  std::vector<int> trace;
  bool differs = false;
  for (int i = 0; i < 40; ++i) {  // 10 s at 4 Hz
    auto va = a.indoor_bike_data(0.25);
    auto vb = b.indoor_bike_data(0.25);
    // The or-assignment does not short-circuit, so the third model advances on every pass and
    // stays in step with the other two.
    differs |= va != c.indoor_bike_data(0.25);
    ASSERT_EQ(va, vb);  // the same seed gives the same ride
    ASSERT_EQ(va.size(), 8u);
    EXPECT_EQ(va[0], 0x44);  // speed (bit 0 clear), cadence and power present
    EXPECT_EQ(va[1], 0x00);
    trace.push_back(power_of(va));
  }
  EXPECT_TRUE(differs);
  // The first sample must be below half the target, which a model that jumped straight to 300 W
  // would fail.
  EXPECT_LT(trace[0], 150);            // lags at first
  EXPECT_NEAR(trace.back(), 300, 15);  // settles on the target
  auto cadence = a.indoor_bike_data(0.25);
  // Cadence is sent in half revolutions per minute, so a raw 176 reads as 88.
  EXPECT_NEAR((cadence[4] | cadence[5] << 8) / 2.0, 88, 3);
}

// Bit 0 of the flags byte picks the width of the rate: 0x06 is followed by one byte, 0x07 by two
// in little-endian order.
TEST(SimHeartRate, MeasuresIn8And16BitForms) {
  SimHeartRateModel strap(5);
  auto eight = strap.measurement(false, 0);
  ASSERT_EQ(eight.size(), 2u);
  EXPECT_EQ(eight[0], 0x06);
  EXPECT_NEAR(eight[1], 62, 3);
  auto sixteen = strap.measurement(true, 0);
  ASSERT_EQ(sixteen.size(), 3u);
  EXPECT_EQ(sixteen[0], 0x07);
  EXPECT_NEAR(sixteen[1] | sixteen[2] << 8, 62, 3);
}

TEST(SimScenarios, NamedAndJsonScenariosRead) {
  for (const auto& name : sim_scenario_names()) EXPECT_TRUE(named_sim_scenario(name)) << name;
  EXPECT_FALSE(named_sim_scenario("nope"));
  std::string error;
  // The JSON is laid over its base scenario: seed, power, faults and timeline come from the text,
  // while the trainer that cannot pause comes from the base.
  auto s =
      parse_sim_scenario({{"base", "pause-unsupported"},
                          {"seed", 9},
                          {"power", "powered-off"},
                          {"faults", {{{"call", "connect"}, {"mode", "hang"}, {"times", 2}}}},
                          {"timeline", {{{"atMs", 100}, {"action", "status"}, {"bytes", {3}}}}}},
                         error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->seed, 9u);
  EXPECT_EQ(s->power, BleAdapterPower::powered_off);
  EXPECT_FALSE(s->devices[0].trainer.can_pause);
  ASSERT_EQ(s->faults.size(), 1u);
  EXPECT_EQ(s->faults[0].mode, SimFaultMode::hang);
  EXPECT_EQ(s->faults[0].times, 2);
  ASSERT_EQ(s->timeline.size(), 1u);
  EXPECT_EQ(s->timeline[0].bytes, BleBytes{3});
  // One refusal of each sort: not an object, an unknown base, an unknown fault mode, and a seed of
  // the wrong type.
  const nlohmann::json bad[] = {nlohmann::json::array(),
                                {{"base", "nope"}},
                                {{"faults", {{{"call", "connect"}, {"mode", "explode"}}}}},
                                {{"seed", "x"}}};
  for (const auto& j : bad) EXPECT_FALSE(parse_sim_scenario(j, error)) << j.dump();
}

// Both drop scenarios drop the trainer's link and refuse its first reconnect: one during the
// pre-ride checks, the other long after pairing, once a ride is under way.
TEST(SimScenarios, TheDropScenariosDropTheTrainerOnceAndRefuseOneReconnect) {
  struct Case {
    const char* name;
    int at_ms;
  };
  for (const Case& c : {Case{"drop-reconnect-attempt-2", 3000}, Case{"drop-mid-ride", 20000}}) {
    auto s = named_sim_scenario(c.name);
    ASSERT_TRUE(s) << c.name;
    // Asserted before the steps are indexed. The refusal is listed ahead of the drop although both
    // share one time, so keep that order when editing the scenarios.
    ASSERT_EQ(s->timeline.size(), 2u) << c.name;
    EXPECT_EQ(s->timeline[0].action, "refuse-connects") << c.name;
    EXPECT_EQ(s->timeline[0].count, 1) << c.name;
    EXPECT_EQ(s->timeline[1].action, "drop") << c.name;
    for (const auto& step : s->timeline) {
      EXPECT_EQ(step.at_ms, c.at_ms) << c.name;
      EXPECT_TRUE(step.device.empty()) << c.name;  // the trainer
    }
  }
}

// Errors give the full path with zero-based indexes, so a bad call in the second fault is reported
// as faults[1].call. A byte of 300 does not fit in eight bits and is reported as a wrong type
// against the whole bytes field.
TEST(SimScenarios, AWronglyTypedValueIsRefusedNamingItsField) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"base":5})", "scenario field base has the wrong type"},
      {R"({"seed":"x"})", "scenario field seed has the wrong type"},
      {R"({"telemetryHz":[1]})", "scenario field telemetryHz has the wrong type"},
      {R"({"faults":{"call":"connect"}})", "scenario field faults has the wrong type"},
      {R"({"faults":[7]})", "scenario field faults[0] has the wrong type"},
      {R"({"faults":[{"call":"read"},{"call":3}]})",
       "scenario field faults[1].call has the wrong type"},
      {R"({"faults":[{"mode":"hang"}]})", "scenario field faults[0].call is missing"},
      {R"({"timeline":[{"atMs":"soon","action":"drop"}]})",
       "scenario field timeline[0].atMs has the wrong type"},
      {R"({"timeline":[{"atMs":5,"action":"status","bytes":[300]}]})",
       "scenario field timeline[0].bytes has the wrong type"},
  };
  for (const auto& c : cases) {
    // A fresh string per case, so text left by an earlier refusal cannot satisfy the comparison.
    std::string error;
    EXPECT_FALSE(sim_scenario_from_spec(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace velandro
#endif
