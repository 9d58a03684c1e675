// The bridge's commands over BluezCentral and a mocked BlueZ: the path a rider's trainer takes
// on Linux, from ble_open to a control-point indication on the page's channel.
#include <gtest/gtest.h>

#include "ble/ble_device_id.hpp"
#include "ble/ble_session.hpp"
#include "bluez_fixture.hpp"
#include "command/dispatcher.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "platform/linux/bluez_central.hpp"
#include "recording_ports.hpp"

namespace velandro::testing {
namespace {

// One owner and one link run through the whole session, and the steps build on each other: the
// bridge is opened, the trainer is connected and discovered, and only then are its characteristics
// read and written. Replies come back through PendingReply, while events arrive separately on the
// recorded channel.
TEST(BluezBridge, ConnectsDiscoversAndControlsATrainer) {
  if (!MockBluez::available()) GTEST_SKIP() << "python3-dbusmock or dbus-daemon missing";
  MockBluez mock({});
  ASSERT_TRUE(mock.ready());
  mock.mock("AddGattAdapter", g_variant_new("(ss)", "hci0", "sim"));
  mock.mock("AddGattDevice",
            g_variant_new("(ssss)", "hci0", "C0:FF:EE:00:00:01", "Trainer", "trainer"));

  BluezCentral central(mock.address());
  Runtime runtime;  // the product's worker count
  BleBridge bridge;
  HostApp app;
  app.runtime = &runtime;
  app.ble_central = &central;
  app.ble = &bridge;
  Dispatcher dispatcher(command_table(), app);
  auto channels = std::make_shared<RecordingChannels>();
  const std::string owner = "8c1d3b3e-7f0a-4c55-9a43-2d1f0e6b7a10";
  const std::string link = "11111111-1111-4111-8111-111111111111";
  // The id is derived from these six bytes, so they must stay equal to the address text given to
  // AddGattDevice above.
  const std::string id = device_id(BleAddress{{0xC0, 0xFF, 0xEE, 0x00, 0x00, 0x01}});
  // Blocks the test thread until the reply comes or 15 s pass, so each command has finished before
  // the next one is sent.
  auto call = [&](const std::string& name, Json args) {
    auto reply = std::make_shared<PendingReply>();
    dispatcher.dispatch(name, std::move(args), reply, channels);
    return reply->wait(15s).envelope();
  };
  auto op = [&](Json request) {
    return call("ble_operation", {{"owner", owner}, {"request", std::move(request)}});
  };
  auto ok = [](Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; };
  // Puts four hex digits into the Bluetooth base UUID: "2ad9" becomes
  // "00002ad9-0000-1000-8000-00805f9b34fb".
  auto base = [](const char* s) {
    return std::string("0000") + s + "-0000-1000-8000-00805f9b34fb";
  };

  ASSERT_EQ(call("ble_open", {{"owner", owner}, {"events", {{"__channel", 1u}}}}), ok(nullptr));
  EXPECT_EQ(op({{"op", "state"}}), ok("powered-on"));
  EXPECT_EQ(op({{"op", "connect"}, {"id", id}, {"link", link}}), ok(nullptr));
  // Arrays compare element by element, so the order counts too. The battery characteristic 2a19 is
  // not in this answer, yet the read below reaches it.
  EXPECT_EQ(op({{"op", "discover"}, {"id", id}, {"link", link}}),
            ok(Json::array({base("2ad2"), base("2ada"), base("2ad9")})));
  EXPECT_EQ(op({{"op", "read"},
                {"id", id},
                {"link", link},
                {"service", base("180f")},
                {"characteristic", base("2a19")}}),
            ok(Json::array({87})));
  EXPECT_EQ(op({{"op", "write"},
                {"id", id},
                {"link", link},
                {"service", base("1826")},
                {"characteristic", base("2ad9")},
                {"bytes", {0}}}),
            ok(nullptr));
  // The test sends no subscribe request, so this value also shows that the earlier commands turned
  // indications on. The middle byte repeats the first byte written, here 0.
  EXPECT_TRUE(channels->wait_for([&](const Json& m) {
    return m == Json{{"kind", "value"},
                     {"id", id},
                     {"link", link},
                     {"characteristic", base("2ad9")},
                     {"bytes", {0x80, 0x00, 0x01}}};
  }));
  // A drop on the radio reaches the page as "disconnected".
  mock.mock("DropLink", g_variant_new("(s)", "/org/bluez/hci0/dev_C0_FF_EE_00_00_01"));
  EXPECT_TRUE(channels->wait_for([&](const Json& m) {
    return m == Json{{"kind", "disconnected"}, {"id", id}, {"link", link}};
  }));
  EXPECT_EQ(op({{"op", "close"}}), ok(nullptr));
  // The runtime was declared before the bridge, app and dispatcher and would be destroyed after
  // them, so it is shut down while they still exist.
  runtime.shutdown();
}

}  // namespace
}  // namespace velandro::testing
