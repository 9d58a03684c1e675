// The app's composition torn down with a live Bluetooth session over the simulated trainer:
// the session is closed and every pending task answers while the main thread still runs, and
// nothing the runtime served is used after it is gone (the asan flavour checks the latter).
#include "main/desktop_services.hpp"

#include <gtest/gtest.h>

#include "../ble/ble_fixture.hpp"
#include "../support/command_fixture.hpp"
#include "command/page_channels.hpp"

#ifdef VELANDRO_DEV_BUILD
namespace velandro::testing {
namespace {

TEST(AppTeardown, ClosesTheLiveSessionAndAnswersPendingCallsWhileTheMainThreadRuns) {
  test_support::RunningMainThread main;  // built first, so it outlives the services
  std::atomic<int> values{0};
  auto channels =
      PageChannels::create(main.loop(), [&](std::uint64_t, std::uint64_t, const Json& m) {
        if (m.value("kind", "") == "value") ++values;
      });
  SimScenario scenario = known_scenario();
  scenario.devices[0].telemetry_hz = 50;
  scenario.faults.push_back({"state", "", SimFaultMode::hang});
  auto central = std::make_unique<SimCentral>(scenario);
  SimCentral& sim = *central;
  const BleAddress trainer = sim_trainer_device().address;
  const std::string id = device_id(trainer);

  std::shared_ptr<PendingReply> hanging;
  {
    DesktopServices services(std::move(central), main.loop(), short_timeouts());
    services.app().ble = &services.ble();
    auto call = [&](const std::string& name, Json args) {
      auto reply = std::make_shared<PendingReply>();
      main.loop().post([&, name, args, reply] {
        services.dispatcher().dispatch(name, args, reply, channels->port());
      });
      return reply;
    };
    auto op = [&](Json request) {
      return call("ble_operation", {{"owner", kOwner}, {"request", std::move(request)}});
    };
    ASSERT_EQ(
        call("ble_open", {{"owner", kOwner}, {"events", {{"__channel", 1u}}}})->wait().envelope(),
        envelope_value(nullptr));
    ASSERT_EQ(op(BridgeTest::connect_req(id, kLinkA))->wait().envelope(), envelope_value(nullptr));
    ASSERT_EQ(op(BridgeTest::link_req("discover", id, kLinkA))->wait().envelope().at("ok"), true);
    ASSERT_TRUE(wait_until([&] { return values > 3; }));
    hanging = op({{"op", "state"}});
    ASSERT_TRUE(wait_until([&] { return sim.calls("state").size() == 1; }));
    ASSERT_TRUE(sim.connected(trainer));

    services.shut_down();
    EXPECT_FALSE(sim.connected(trainer));
    EXPECT_FALSE(sim.calls("disconnect").empty());
    main.drain();
    EXPECT_TRUE(hanging->answered());
  }
  EXPECT_EQ(hanging->wait().envelope(), envelope_value("unknown"));
}

}  // namespace
}  // namespace velandro::testing
#endif
