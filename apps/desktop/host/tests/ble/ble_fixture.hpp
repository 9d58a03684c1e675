/*
 * Runs the real dispatcher and bridge in-process against a simulated radio. A test sends JSON
 * requests through the dispatcher, which reaches the bridge, which calls SimCentral; replies come
 * back in a PendingReply and unsolicited messages are recorded in channels_. Tests steer the radio
 * side directly through sim_, with events, gates and faults. A session must be opened before
 * operations, and both must name the same owner. BridgeHarness and KnownDevicesTest vary only the
 * scenario.
 */
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ble/ble_device_id.hpp"
#include "ble/ble_session.hpp"
#include "command/dispatcher.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "platform/sim/sim_central.hpp"
#include "recording_ports.hpp"

namespace velandro::testing {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Short bounds so hangs cost milliseconds.
inline BleTimeouts short_timeouts() {
  BleTimeouts t;
  t.open_adapter = 200ms;
  t.adapter_events = 200ms;
  t.adapter_state = 150ms;
  t.scan_start = 150ms;
  t.scan_stop = 150ms;
  t.known_peripherals = 150ms;
  t.fallback_scan_start = 150ms;
  // With a poll every 20 ms this leaves room for about twenty polls before an unknown device is
  // given up.
  t.unknown_device_wait = 400ms;
  t.unknown_device_poll = 20ms;
  t.connect = 300ms;
  t.discover = 200ms;
  t.notification_stream = 150ms;
  t.subscribe = 150ms;
  t.read = 150ms;
  t.write = 150ms;
  t.disconnect = 250ms;
  t.connection_check = 150ms;
  t.candidate_lookup = 150ms;
  return t;
}

inline const char* kOwner = "8c1d3b3e-7f0a-4c55-9a43-2d1f0e6b7a10";
inline const char* kOtherOwner = "0f6e2a4b-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
inline const char* kLinkA = "11111111-1111-4111-8111-111111111111";
inline const char* kLinkB = "22222222-2222-4222-8222-222222222222";
inline const char* kLinkC = "33333333-3333-4333-8333-333333333333";
inline const char* kScanA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
inline const char* kScanB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
inline const char* kFtms = "00001826-0000-1000-8000-00805f9b34fb";
inline const char* kHeartRate = "0000180d-0000-1000-8000-00805f9b34fb";

// Polls until `done` holds or `limit` ran out; answers whether it held.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 2s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so it runs at least once and a condition that
  // already holds returns without sleeping. It runs on the calling thread.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline std::string uuid16(std::uint16_t v) { return ble_uuid16(v).to_string(); }

inline Json envelope_error(const char* kind) { return {{"ok", false}, {"error", kind}}; }
// Passing nullptr gives {"ok": true, "value": null}, the answer of an operation that succeeds with
// nothing to return.
inline Json envelope_value(Json value) { return {{"ok", true}, {"value", std::move(value)}}; }

// Scenario devices with names the tests read well.
inline SimScenario quiet_scenario() {
  SimScenario s;
  s.devices = {sim_trainer_device(), sim_heart_rate_device()};
  s.devices[0].trainer.starts_with_control = true;
  for (auto& d : s.devices) {
    // Without telemetry the only values are those a test sends itself or a timeline produces,
    // which lets tests compare exact lists and counts.
    d.telemetry_hz = 0;
    d.connect_ms = 0;
  }
  s.advertise_every_ms = 20;
  return s;
}

// The real dispatcher and bridge over a simulated central.
class BridgeTest : public ::testing::Test {
 public:
  explicit BridgeTest(SimScenario scenario = quiet_scenario(), BleTimeouts t = short_timeouts())
      : sim_(std::move(scenario)), bridge_(t) {
    app_.runtime = &runtime_;
    app_.ble_central = &sim_;
    app_.ble = &bridge_;
  }
  // The workers must stop while the bridge, simulator and dispatcher still exist. Members are
  // destroyed in reverse order, so runtime_ goes last, and without this call a running task could
  // touch members already gone.
  ~BridgeTest() override { runtime_.shutdown(); }

  BleAddress trainer() const { return sim_trainer_device().address; }
  BleAddress strap() const { return sim_heart_rate_device().address; }
  std::string trainer_id() const { return device_id(trainer()); }
  std::string strap_id() const { return device_id(strap()); }

  // Returns without waiting, so a test can hold an operation at a gate and act in the meantime.
  // The call method is the blocking form.
  std::shared_ptr<PendingReply> start(const std::string& name, Json args) {
    auto reply = std::make_shared<PendingReply>();
    dispatcher_.dispatch(name, std::move(args), reply, channels_);
    return reply;
  }
  Json call(const std::string& name, Json args) {
    return start(name, std::move(args))->wait().envelope();
  }

  Json open(const char* owner = kOwner) {
    return call("ble_open", {{"owner", owner}, {"events", {{"__channel", 1u}}}});
  }
  std::shared_ptr<PendingReply> start_op(Json request, const char* owner = kOwner) {
    return start("ble_operation", {{"owner", owner}, {"request", std::move(request)}});
  }
  Json op(Json request, const char* owner = kOwner) {
    return start_op(std::move(request), owner)->wait().envelope();
  }

  static Json connect_req(const std::string& id, const char* link) {
    return {{"op", "connect"}, {"id", id}, {"link", link}};
  }
  static Json link_req(const char* op, const std::string& id, const char* link) {
    return {{"op", op}, {"id", id}, {"link", link}};
  }
  static Json read_req(const std::string& id, const char* link, std::uint16_t service,
                       std::uint16_t characteristic) {
    return {{"op", "read"},
            {"id", id},
            {"link", link},
            {"service", uuid16(service)},
            {"characteristic", uuid16(characteristic)}};
  }
  static Json write_req(const std::string& id, const char* link, Json bytes,
                        std::uint16_t characteristic = 0x2AD9) {
    return {{"op", "write"},
            {"id", id},
            {"link", link},
            {"service", uuid16(0x1826)},
            {"characteristic", uuid16(characteristic)},
            {"bytes", std::move(bytes)}};
  }

  // Makes a device known (as a past scan would) and connects and discovers it.
  Json connect_discover(const std::string& id, const char* link) {
    // A failed connect is returned as it is and discovery is skipped, so the caller sees the first
    // error.
    Json connected = op(connect_req(id, link));
    if (connected != envelope_value(nullptr)) return connected;
    return op(link_req("discover", id, link));
  }

  // Counts from the start of the fixture. Clearing channels_ does not reset it, so some tests take
  // a baseline and compare the difference.
  std::size_t count_calls(const std::string& name) { return sim_.calls(name).size(); }

  // The bridge's current owner session, read under the bridge lock.
  std::shared_ptr<BleOwnerSession> current_session() {
    // The bridge is a parameter and not a capture, because a coroutine does not keep its lambda's
    // captures alive. If the lock yields nothing, the result is a null pointer. The get call
    // blocks the test thread until a worker has finished the read.
    auto read = [](BleBridge& bridge) -> boost::asio::awaitable<std::shared_ptr<BleOwnerSession>> {
      auto current = co_await bridge.current().lock();
      co_return current ? **current : nullptr;
    };
    return boost::asio::co_spawn(runtime_.executor(), read(bridge_), boost::asio::use_future).get();
  }

  // Declared first so that it outlives the members its tasks use. The simulator comes before the
  // bridge, and app_ before the dispatcher that is built from it.
  Runtime runtime_;  // the product's worker count
  SimCentral sim_;
  BleBridge bridge_;
  HostApp app_;
  Dispatcher dispatcher_{command_table(), app_};
  std::shared_ptr<RecordingChannels> channels_ = std::make_shared<RecordingChannels>();
};

// A scenario where both devices are known from the start.
inline SimScenario known_scenario() {
  SimScenario s = quiet_scenario();
  for (auto& d : s.devices) d.known = true;
  return s;
}

// The same fixture for a test that picks its own scenario.
struct BridgeHarness : BridgeTest {
  explicit BridgeHarness(SimScenario scenario, BleTimeouts t = short_timeouts())
      : BridgeTest(std::move(scenario), t) {}
  // The base class leaves TestBody pure virtual. This empty body lets a plain TEST create the
  // fixture as a local object, even once per table row.
  void TestBody() override {}
};

class KnownDevicesTest : public BridgeTest {
 protected:
  KnownDevicesTest() : BridgeTest(known_scenario()) {}
};

}  // namespace velandro::testing
