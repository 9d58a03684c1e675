// The bridge's channel messages: candidates, link drops, state changes, notifications, and
// silence after teardown.
#ifdef VELANDRO_DEV_BUILD
#include "ble_fixture.hpp"

namespace velandro::testing {
namespace {

// Only kind and address are set and the other fields keep their defaults, so this suits discovery,
// advertisement and disconnect events. A state event also needs its state field, which is why the
// fence further down is built by hand.
BleAdapterEvent device_event(BleAdapterEvent::Kind kind, BleAddress address) {
  BleAdapterEvent e;
  e.kind = kind;
  e.address = address;
  return e;
}

// The bridge echoes the token in each candidate's "scan" key, so a test can tell which scan a
// candidate belongs to.
Json scan(const char* service, const char* token) {
  return {{"op", "scan"}, {"service", service}, {"scan", token}};
}

TEST_F(BridgeTest, CandidatesCarryTheActiveScanAndItsOneService) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(op(scan(kFtms, kScanA)), envelope_value(nullptr));
  auto candidate = channels_->wait_for([](const Json& m) { return m["kind"] == "candidate"; });
  ASSERT_TRUE(candidate);
  // Comparing the whole object also catches an extra key. The service list holds exactly the
  // service that was scanned for.
  EXPECT_EQ(*candidate, (Json{{"kind", "candidate"},
                              {"scan", kScanA},
                              {"device",
                               {{"id", trainer_id()},
                                {"serviceUuids", Json::array({kFtms})},
                                {"name", "Velandro Sim Trainer"}}}}));
  // The strap advertises HR and Battery: it never shows up in a fitness-machine scan, and
  // in a heart-rate scan it carries only the scan's service.
  ASSERT_EQ(op(scan(kHeartRate, kScanB)), envelope_value(nullptr));
  auto strap_seen = channels_->wait_for(
      [&](const Json& m) { return m["kind"] == "candidate" && m["device"]["id"] == strap_id(); });
  ASSERT_TRUE(strap_seen);
  EXPECT_EQ((*strap_seen)["scan"], kScanB);
  EXPECT_EQ((*strap_seen)["device"]["serviceUuids"], Json::array({kHeartRate}));
  // This goes back over the full record, not just the two awaited messages: the strap must not
  // appear under kScanA, nor the trainer under kScanB.
  for (const auto& m : channels_->of_kind("candidate")) {
    if (m["device"]["id"] == strap_id()) {
      EXPECT_EQ(m["scan"], kScanB);
    }
    if (m["device"]["id"] == trainer_id() && m["scan"] == kScanB) {
      ADD_FAILURE() << m.dump();
    }
  }
  ASSERT_EQ(op({{"op", "stopScan"}, {"scan", kScanB}}), envelope_value(nullptr));
  // A candidate already on its way when the scan stopped gets time to arrive, so that clearing the
  // record removes it and the check below sees only what the two emitted events cause.
  std::this_thread::sleep_for(30ms);
  channels_->clear();
  // Both kinds of event that can lead to a candidate are injected by hand, as if the radio still
  // reported devices after the stop.
  sim_.emit(device_event(BleAdapterEvent::Kind::discovered, strap()));
  sim_.emit(device_event(BleAdapterEvent::Kind::services_advertisement, trainer()));
  std::this_thread::sleep_for(80ms);
  EXPECT_TRUE(channels_->of_kind("candidate").empty());
}

TEST(BridgeScenario, AdvertisedNamesAreCleanedAndAbsentNamesLeaveNoKey) {
  struct Row {
    std::optional<std::string> name;
    Json expected;  // null: no name key
  };
  // Control characters go first, so the tab and U+0085 vanish from the first name. A name made
  // only of them becomes an empty string but keeps its key, while a device without a name gets no
  // key. The third row is cut from 100 to 96 characters.
  const Row rows[] = {{"\tPadded\xC2\x85 Name", "Padded Name"},
                      {"\x01\x02", ""},
                      {std::string(100, 'n'), std::string(96, 'n')},
                      {std::nullopt, nullptr}};
  for (const auto& r : rows) {
    // The simulator takes its scenario at construction, so each name needs a harness of its own.
    // Device 0 is the trainer, the one a kFtms scan finds.
    auto s = quiet_scenario();
    s.devices[0].name = r.name;
    BridgeHarness f(s);
    ASSERT_EQ(f.open(), envelope_value(nullptr));
    ASSERT_EQ(f.op(scan(kFtms, kScanA)), envelope_value(nullptr));
    auto c = f.channels_->wait_for([](const Json& m) { return m["kind"] == "candidate"; });
    ASSERT_TRUE(c);
    if (r.expected.is_null()) {
      EXPECT_FALSE((*c)["device"].contains("name"));
    } else {
      EXPECT_EQ((*c)["device"]["name"], r.expected);
    }
  }
}

TEST_F(BridgeTest, ACandidateWhoseScanWasReplacedDuringTheLookupIsDropped) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // The gate stops the lookup between the radio's event and the candidate message. Once
  // wait_entered holds, a lookup begun under kScanA is pending, and the second scan then replaces
  // the token beneath it.
  auto lookup = sim_.arm_gate("advertisement");
  ASSERT_EQ(op(scan(kFtms, kScanA)), envelope_value(nullptr));
  ASSERT_TRUE(lookup->wait_entered());
  ASSERT_EQ(op(scan(kFtms, kScanB)), envelope_value(nullptr));
  lookup->release();
  // Waiting for one candidate first keeps the loop below from passing on an empty record. It also
  // shows that the new scan still reports after the stale lookup was let go.
  auto next = channels_->wait_for([](const Json& m) { return m["kind"] == "candidate"; });
  ASSERT_TRUE(next);
  for (const auto& m : channels_->of_kind("candidate")) EXPECT_EQ(m["scan"], kScanB);
}

TEST_F(BridgeTest, CandidateLookupFailuresDropTheEvent) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // No count is given here, unlike the faults elsewhere that end in 1, and the test relies on the
  // fault hitting each lookup.
  sim_.add_fault({"peripheral", "", SimFaultMode::fail});
  ASSERT_EQ(op(scan(kFtms, kScanA)), envelope_value(nullptr));
  // Three calls show that lookups keep being made while they fail, so the empty record below is
  // not just the effect of a single early attempt.
  ASSERT_TRUE(wait_until([&] { return !(count_calls("peripheral") < 3); }));
  EXPECT_TRUE(channels_->of_kind("candidate").empty());
}

TEST_F(BridgeTest, AdapterStateChangesBecomeStateMessages) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  sim_.set_power(BleAdapterPower::powered_off);
  sim_.set_power(BleAdapterPower::unknown);
  sim_.set_power(BleAdapterPower::powered_on);
  // An event of kind other has no message of its own, so the expected list holds only the three
  // power changes.
  BleAdapterEvent other;
  other.kind = BleAdapterEvent::Kind::other;
  sim_.emit(other);
  ASSERT_TRUE(channels_->wait_for([](const Json& m) { return m["state"] == "powered-on"; }));
  // Comparing the full list in order checks that each change gives one message and that the
  // intermediate unknown state is not merged away.
  std::vector<Json> states = channels_->messages();
  EXPECT_EQ(states, (std::vector<Json>{{{"kind", "state"}, {"state", "powered-off"}},
                                       {{"kind", "state"}, {"state", "unknown"}},
                                       {{"kind", "state"}, {"state", "powered-on"}}}));
}

TEST_F(KnownDevicesTest, ALinkDropRemovesTheLinkAndTellsThePage) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(connect_discover(trainer_id(), kLinkA).at("ok"), true);
  sim_.drop_link(trainer());
  auto gone = channels_->wait_for([](const Json& m) { return m["kind"] == "disconnected"; });
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (Json{{"kind", "disconnected"}, {"id", trainer_id()}, {"link", kLinkA}}));
  // This service and characteristic pair is on the read allow-list, so "cancelled" comes from the
  // link token no longer being held, not from a refused pair.
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180F, 0x2A19)), envelope_error("cancelled"));
  EXPECT_EQ(count_calls("disconnect"), 0u);  // not disconnected again
  // The place is free again.
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkB)), envelope_value(nullptr));
}

// A disconnect report is only a hint: the bridge asks the device through is_connected and ends the
// link only if the answer, or the lack of one, says so.
TEST_F(KnownDevicesTest, DisconnectReportsAreCheckedAgainstTheConnection) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
  // A spurious report while the device still answers connected: nothing happens.
  sim_.emit(device_event(BleAdapterEvent::Kind::disconnected, trainer()));
  ASSERT_TRUE(wait_until([&] { return !(count_calls("is_connected") < 1); }));
  // The check has been made by now. The pause leaves time for a wrong "disconnected" message to be
  // sent before the record is read.
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(channels_->of_kind("disconnected").empty());
  EXPECT_EQ(op(link_req("disconnect", trainer_id(), kLinkA)), envelope_value(nullptr));
  // A late report of the old connection after a reconnect under a new token spares it.
  ASSERT_EQ(op(connect_req(trainer_id(), kLinkB)), envelope_value(nullptr));
  channels_->clear();
  sim_.emit(device_event(BleAdapterEvent::Kind::disconnected, trainer()));
  // The count runs over the whole test, so the check for this second report is the one that brings
  // it to 2.
  ASSERT_TRUE(wait_until([&] { return !(count_calls("is_connected") < 2); }));
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(channels_->of_kind("disconnected").empty());
  // The error kind tells the two cases apart: "ble" means the read got past the link check and
  // failed at the device, while a removed link would have answered "cancelled".
  EXPECT_EQ(op(read_req(trainer_id(), kLinkB, 0x180F, 0x2A19)), envelope_error("ble"));  // kept
  // A connection check that never answers counts as gone.
  sim_.add_fault({"is_connected", "", SimFaultMode::hang, 1});
  sim_.emit(device_event(BleAdapterEvent::Kind::disconnected, trainer()));
  auto gone = channels_->wait_for([](const Json& m) { return m["kind"] == "disconnected"; });
  ASSERT_TRUE(gone);
  EXPECT_EQ((*gone)["link"], kLinkB);
}

// A report that arrives while a link still connects (a late one about the device's previous
// connection, say) does not end that link: its connect asks the device and answers from that.
TEST_F(KnownDevicesTest, ADisconnectReportDuringAConnectIsCheckedByTheConnect) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  struct Row {
    const char* name;
    const char* link;
    bool check_fails;
    Json answer;
    bool stays_connected;
  };
  // Both rows run on the same bridge, one after the other. They differ in how the connect's own
  // check is answered, and with it in the reply and in whether the simulator stays connected.
  const Row rows[] = {
      {"the device answers connected", kLinkA, false, envelope_value(nullptr), true},
      {"the connection check fails", kLinkB, true, envelope_error("ble"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    channels_->clear();
    // Holding the connect at the gate makes sure the report arrives while the link is still being
    // set up, not before or after.
    auto gate = sim_.arm_gate("connect");
    auto connecting = start_op(connect_req(trainer_id(), r.link));
    ASSERT_TRUE(gate->wait_entered());
    // Taken while the connect is held, this baseline lets the later comparison count only the
    // checks made from here on.
    std::size_t checks = count_calls("is_connected");
    sim_.emit(device_event(BleAdapterEvent::Kind::disconnected, trainer()));
    // Events are handled in order: once this state message is out, the report was handled.
    BleAdapterEvent fence;
    fence.kind = BleAdapterEvent::Kind::state;
    fence.state = BleAdapterPower::powered_on;
    sim_.emit(fence);
    ASSERT_TRUE(channels_->wait_for([](const Json& m) { return m["kind"] == "state"; }));
    // The one-shot fault is added only after the fence, when the report has been handled. Added
    // earlier, it could be used up by a check made for the event instead of the one made by the
    // connect.
    if (r.check_fails) sim_.add_fault({"is_connected", "", SimFaultMode::fail, 1});
    gate->release();
    EXPECT_EQ(connecting->wait().envelope(), r.answer);
    // Exactly one check in total means that the connect made it and the event handler made none.
    EXPECT_EQ(count_calls("is_connected"), checks + 1);
    EXPECT_EQ(sim_.connected(trainer()), r.stays_connected);
    EXPECT_TRUE(channels_->of_kind("disconnected").empty());
    // The first row must give the trainer back before the second can connect under kLinkB. In the
    // failing row the link is already gone.
    if (r.stays_connected) {
      ASSERT_EQ(op(link_req("disconnect", trainer_id(), r.link)), envelope_value(nullptr));
    }
  }
}

TEST_F(KnownDevicesTest, NotificationsForwardOnlyTheSubscribedSetUpTo512Bytes) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(connect_discover(trainer_id(), kLinkA).at("ok"), true);
  struct Row {
    std::uint16_t service, characteristic;
    std::size_t size;
    bool forwarded;
  };
  // The first two rows sit on either side of the limit: 512 bytes pass and 513 are dropped. The
  // next two pairs are not subscribed, so their small size does not help them. The last row shows
  // that an empty value is still forwarded.
  const Row rows[] = {{0x1826, 0x2AD2, 512, true}, {0x1826, 0x2AD2, 513, false},
                      {0x180F, 0x2A19, 1, false},  {0x1818, 0x2A63, 4, false},
                      {0x1826, 0x2ADA, 1, true},   {0x1826, 0x2AD9, 3, true},
                      {0x1826, 0x2AD2, 0, true}};
  for (const auto& r : rows)
    sim_.notify(trainer(), r.service, r.characteristic, BleBytes(r.size, 7));
  // Built in sending order, this makes the comparison check order as well as content: the sizes to
  // expect are 512, 1, 3 and 0. The record is read straight after notify, so the test relies on
  // delivery being finished when notify returns.
  std::vector<std::pair<std::string, std::size_t>> expected;
  for (const auto& r : rows)
    if (r.forwarded) expected.emplace_back(uuid16(r.characteristic), r.size);
  std::vector<std::pair<std::string, std::size_t>> got;
  for (const auto& m : channels_->of_kind("value")) {
    EXPECT_EQ(m["id"], trainer_id());
    EXPECT_EQ(m["link"], kLinkA);
    got.emplace_back(m["characteristic"], m["bytes"].size());
  }
  EXPECT_EQ(got, expected);
}

TEST_F(KnownDevicesTest, NoValueAfterTheLinkIsDroppedOrTheSessionClosed) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(connect_discover(trainer_id(), kLinkA).at("ok"), true);
  ASSERT_EQ(connect_discover(strap_id(), kLinkB).at("ok"), true);
  ASSERT_EQ(op(link_req("disconnect", trainer_id(), kLinkA)), envelope_value(nullptr));
  sim_.notify(trainer(), 0x1826, 0x2AD2, {1, 2});
  sim_.notify(strap(), 0x180D, 0x2A37, {0, 60});
  // Two notifications were sent and one is recorded: the trainer's link is gone, and the strap's
  // link is not affected by that.
  EXPECT_EQ(channels_->of_kind("value").size(), 1u);
  ASSERT_EQ(op({{"op", "close"}}), envelope_value(nullptr));
  // Counted after close has answered, so anything sent during the close is not held against the
  // three events that follow.
  std::size_t before = channels_->messages().size();
  sim_.notify(strap(), 0x180D, 0x2A37, {0, 61});
  sim_.set_power(BleAdapterPower::powered_off);
  sim_.emit(device_event(BleAdapterEvent::Kind::discovered, trainer()));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(channels_->messages().size(), before);
}

// Close while a scan is starting: close waits for the operation lock, then stops the radio's
// scan, and no candidate follows.
TEST_F(BridgeTest, CloseDuringAScanStartWaitsAndLeavesNoScan) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  auto starting = sim_.arm_gate("start_scan");
  auto scanning = start_op(scan(kFtms, kScanA));
  ASSERT_TRUE(starting->wait_entered());
  auto closing = start_op({{"op", "close"}});
  // The pause is well below the 150 ms scan_start bound, so the start is still held at the gate
  // and has not timed out when the check runs.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(closing->answered());
  starting->release();
  EXPECT_EQ(scanning->wait().envelope(), envelope_value(nullptr));
  EXPECT_EQ(closing->wait().envelope(), envelope_value(nullptr));
  auto calls = sim_.calls();
  EXPECT_EQ(sim_.call_count(), calls.size());
  // Searching from the end finds the last call of each name, and a smaller distance from rbegin
  // means a later call. With start_scan followed by stop_scan at the end of the record, the
  // distances are 1 and 0, and 0 < 1 holds.
  auto last_start = std::find_if(calls.rbegin(), calls.rend(),
                                 [](const SimCall& c) { return c.call == "start_scan"; });
  auto last_stop = std::find_if(calls.rbegin(), calls.rend(),
                                [](const SimCall& c) { return c.call == "stop_scan"; });
  ASSERT_NE(last_stop, calls.rend());
  EXPECT_LT(last_stop - calls.rbegin(), last_start - calls.rbegin());  // stopped after it started
  EXPECT_FALSE(sim_.scanning());
  channels_->clear();
  // Even a device reported after the close must stay silent, since no scan is left to attribute it
  // to.
  sim_.emit(device_event(BleAdapterEvent::Kind::discovered, trainer()));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(channels_->messages().empty());
}

TEST_F(KnownDevicesTest, AFailedSendEndsTheNotificationTask) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(connect_discover(trainer_id(), kLinkA).at("ok"), true);
  channels_->set_gone(true);
  // This send fails because the channel is gone. The second value is sent with the channel back
  // and still must not arrive, which shows that the task ended and did not merely lose one value.
  sim_.notify(trainer(), 0x1826, 0x2AD2, {1});
  channels_->set_gone(false);
  sim_.notify(trainer(), 0x1826, 0x2AD2, {2});
  EXPECT_TRUE(channels_->of_kind("value").empty());
  // The event task ignores failed sends and keeps going.
  channels_->set_gone(true);
  sim_.set_power(BleAdapterPower::powered_off);
  // The pause lets the event task try its send while the channel is gone. Without it, the
  // powered-off message might only be sent after the channel is back.
  std::this_thread::sleep_for(30ms);
  channels_->set_gone(false);
  sim_.set_power(BleAdapterPower::powered_on);
  EXPECT_TRUE(channels_->wait_for([](const Json& m) { return m["state"] == "powered-on"; }));
}

TEST(BridgeScenario, TelemetryFollowsTheTargetAndHeartRateArrivesIn16Bits) {
  auto s = known_scenario();
  for (auto& d : s.devices) d.telemetry_hz = 50;
  s.devices[0].trainer.lag_seconds = 0.1;
  s.devices[1].heart_rate_16bit = true;
  BridgeHarness f(s);
  ASSERT_EQ(f.open(), envelope_value(nullptr));
  ASSERT_EQ(f.connect_discover(f.trainer_id(), kLinkA).at("ok"), true);
  ASSERT_EQ(f.connect_discover(f.strap_id(), kLinkB).at("ok"), true);
  // The last two bytes are little-endian: 0x2C | 0x01 << 8 = 300, the middle of the range awaited
  // below.
  ASSERT_EQ(f.op(BridgeTest::write_req(f.trainer_id(), kLinkA, {5, 0x2C, 0x01})),
            envelope_value(nullptr));
  auto settled = f.channels_->wait_for([](const Json& m) {
    if (m["kind"] != "value" || m["characteristic"] != uuid16(0x2AD2)) return false;
    // Bytes 6 and 7 hold the power, low byte first. The shift binds tighter than the or, so no
    // brackets are needed.
    int watts = m["bytes"][6].get<int>() | m["bytes"][7].get<int>() << 8;
    return watts > 280 && watts < 320;
  });
  EXPECT_TRUE(settled);
  auto heart = f.channels_->wait_for(
      [](const Json& m) { return m["kind"] == "value" && m["characteristic"] == uuid16(0x2A37); });
  ASSERT_TRUE(heart);
  EXPECT_EQ((*heart)["link"], kLinkB);
  // One flags byte and two bytes of heart rate make three. Bit 0 of the flags marks the 16-bit
  // format, and it is set in 0x07.
  EXPECT_EQ((*heart)["bytes"].size(), 3u);
  EXPECT_EQ((*heart)["bytes"][0], 0x07);
  // A dropped link stops the measurements.
  f.sim_.drop_link(f.trainer());
  ASSERT_TRUE(f.channels_->wait_for([](const Json& m) { return m["kind"] == "disconnected"; }));
  std::this_thread::sleep_for(60ms);
  // The strap stays connected and keeps sending, so only the trainer's values are counted. The
  // comparison adds 0 or 1 for each message.
  auto count = [&] {
    std::size_t n = 0;
    for (const auto& m : f.channels_->of_kind("value")) n += m["id"] == f.trainer_id();
    return n;
  };
  std::size_t before = count();
  // At 50 Hz a trainer that was still sending would add about five values in this time.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(count(), before);
}

// A scenario's timeline runs from the trainer's first connection: a drop, then one refused
// reconnect, then the trainer connects again; a status step reaches the page.
TEST(BridgeScenario, ATimelineDropsTheTrainerAndRefusesOneReconnect) {
  std::string error;
  auto scenario = parse_sim_scenario({{"base", "happy-ride"},
                                      {"telemetryHz", 0},
                                      {"timeline",
                                       {{{"atMs", 60}, {"action", "status"}, {"bytes", {3}}},
                                        {{"atMs", 120}, {"action", "refuse-connects"}},
                                        {{"atMs", 120}, {"action", "drop"}}}}},
                                     error);
  ASSERT_TRUE(scenario) << error;
  // With the devices marked known, the connects below need no scan first.
  for (auto& d : scenario->devices) d.known = true;
  BridgeHarness f(*scenario);
  ASSERT_EQ(f.open(), envelope_value(nullptr));
  ASSERT_EQ(f.connect_discover(f.trainer_id(), kLinkA).at("ok"), true);
  // The status step at 60 ms comes before the drop at 120 ms, so the link is still up to carry it.
  auto safety = f.channels_->wait_for(
      [](const Json& m) { return m["kind"] == "value" && m["characteristic"] == uuid16(0x2ADA); });
  ASSERT_TRUE(safety);
  EXPECT_EQ((*safety)["bytes"], Json::array({3}));
  ASSERT_TRUE(f.channels_->wait_for([](const Json& m) { return m["kind"] == "disconnected"; }));
  // The reconnect follows the drop message at once, so the refusal must already be in force by
  // then. The failed attempt does not use up kLinkB: the next connect succeeds with the same
  // token.
  EXPECT_EQ(f.op(BridgeTest::connect_req(f.trainer_id(), kLinkB)), envelope_error("ble"));
  EXPECT_EQ(f.op(BridgeTest::connect_req(f.trainer_id(), kLinkB)), envelope_value(nullptr));
}

TEST_F(KnownDevicesTest, TheEventTaskDoesNotKeepAReplacedSessionAlive) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // The shared pointer returned here is a temporary that dies with this statement, so the test
  // itself does not keep the session alive.
  std::weak_ptr<BleOwnerSession> first = current_session();
  ASSERT_EQ(open(kOtherOwner), envelope_value(nullptr));
  // The second open has replaced the session, so a live pointer here would mean that something,
  // such as the event task, still owns it.
  EXPECT_TRUE(first.expired());
}

}  // namespace
}  // namespace velandro::testing
#endif
