// The bridge's commands over the simulated central: owners, each operation's main path and
// refusals, the races the re-checks guard, and the bounds at short settings.
#ifdef VELANDRO_DEV_BUILD
#include "ble_fixture.hpp"

namespace velandro::testing {
namespace {

// The order of calls is the test: a successful ble_open makes its owner the current one and ousts
// the previous owner, and after close the closing owner is refused as well.
TEST_F(BridgeTest, OwnerChecksRefuseStaleAndAbsentOwners) {
  const Json state = {{"op", "state"}};
  EXPECT_EQ(op(state), envelope_error("cancelled"));  // before any ble_open
  EXPECT_EQ(open(), envelope_value(nullptr));
  EXPECT_EQ(op(state), envelope_value("powered-on"));
  EXPECT_EQ(op(state, kOtherOwner), envelope_error("cancelled"));
  // The same owner in another UUID form is the same owner.
  EXPECT_EQ(op(state, "{8C1D3B3E-7F0A-4C55-9A43-2D1F0E6B7A10}"), envelope_value("powered-on"));
  EXPECT_EQ(open(kOtherOwner), envelope_value(nullptr));
  EXPECT_EQ(op(state), envelope_error("cancelled"));
  EXPECT_EQ(op({{"op", "close"}}, kOtherOwner), envelope_value(nullptr));
  EXPECT_EQ(op(state, kOtherOwner), envelope_error("cancelled"));
}

TEST_F(BridgeTest, UnreadableArgumentsGetTheFrameworkTextNotAKind) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  const Json rows[] = {
      {{"owner", "nope"}, {"request", {{"op", "state"}}}},
      {{"owner", kOwner}, {"request", {{"op", "fly"}}}},
      {{"owner", kOwner}, {"request", "state"}},
      {{"owner", kOwner}},
      {{"owner", kOwner}, {"request", read_req(trainer_id(), kLinkA, 0x180F, 0x2A19)}},
  };
  // Row 4 is a well-formed read and is not sent as it stands. With a "bytes" field added, which a
  // read does not take, it must be refused as unreadable.
  Json extra = rows[4];
  extra["request"]["bytes"] = Json::array();
  for (const Json& args : {rows[0], rows[1], rows[2], rows[3], extra}) {
    // These answers are plain text, not envelopes, so the raw Answer is inspected instead of going
    // through op().
    Answer a = start("ble_operation", args)->wait();
    EXPECT_EQ(a.kind, Answer::Kind::message) << args.dump();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(a.message.rfind("invalid args `", 0), 0u) << a.message;
  }
  Answer bad_open = start("ble_open", {{"owner", "x"}, {"events", {{"__channel", 1u}}}})->wait();
  EXPECT_EQ(bad_open.kind, Answer::Kind::message);
  EXPECT_EQ(count_calls("first_adapter"), 1u);  // only the good ble_open reached the radio
}

// Bad input is refused with its kind or the framework's text and never reaches the radio.
TEST_F(KnownDevicesTest, BadInputNeverReachesTheRadio) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  const std::string id = trainer_id();
  struct Row {
    const char* name;
    Json request;
    Json answer;  // an envelope, or null for the framework's plain text
  };
  // 600 valid bytes: the request can be read, so its refusal is an "invalid" envelope and not the
  // framework's text.
  Json oversized = write_req(id, kLinkA, Json(std::vector<int>(600, 0)));
  Json bad_link = link_req("discover", id, kLinkA);
  // The last group has 11 digits instead of 12, so the token is not a UUID and the arguments
  // cannot be read at all.
  bad_link["link"] = "11111111-1111-4111-8111-11111111111";
  // 300 does not fit in a byte, so this also fails while the arguments are being read, before any
  // rule about what may be written.
  Json bad_byte = write_req(id, kLinkA, {5, 300, 0});
  // Values are sent low byte first: 0x59, 0x02 is 0x0259 = 601, and 0, 0x80 is 0x8000, which is
  // -32768 as a signed 16-bit number. The id with "z" keeps its 64 characters, so the digit alone
  // is wrong. The last row passes the id and characteristic checks and is stopped by the missing
  // link, hence "cancelled" and not "invalid".
  const Row rows[] = {
      {"unknown op", {{"op", "pair"}}, nullptr},
      {"malformed link token", bad_link, nullptr},
      {"byte out of range", bad_byte, nullptr},
      {"scan off the list",
       {{"op", "scan"}, {"service", uuid16(0x1818)}, {"scan", kScanA}},
       envelope_error("invalid")},
      {"read off the list", read_req(id, kLinkA, 0x1818, 0x2A63), envelope_error("invalid")},
      {"read of the control point", read_req(id, kLinkA, 0x1826, 0x2AD9),
       envelope_error("invalid")},
      {"write of a reset", write_req(id, kLinkA, {0x01}), envelope_error("invalid")},
      {"write of a negative target", write_req(id, kLinkA, {5, 0, 0x80}),
       envelope_error("invalid")},
      {"write of grade 601", write_req(id, kLinkA, {0x11, 0, 0, 0x59, 0x02, 40, 51}),
       envelope_error("invalid")},
      {"write of 600 bytes", oversized, envelope_error("invalid")},
      {"write to Indoor Bike Data", write_req(id, kLinkA, {0}, 0x2AD2), envelope_error("invalid")},
      {"id of 63 digits", connect_req(id.substr(1), kLinkA), envelope_error("invalid")},
      {"id with a non-hex digit", connect_req("z" + id.substr(1), kLinkA),
       envelope_error("invalid")},
      {"unknown id and link", read_req(std::string(64, '0'), kLinkA, 0x180F, 0x2A19),
       envelope_error("cancelled")},
  };
  for (const auto& r : rows) {
    Answer a = start_op(r.request)->wait();
    if (r.answer.is_null()) {
      EXPECT_EQ(a.kind, Answer::Kind::message) << r.name;
    } else {
      EXPECT_EQ(a.envelope(), r.answer) << r.name;
    }
  }
  // The simulator's log covers the whole test, so one check after the loop holds for all rows
  // together.
  for (const char* call :
       {"start_scan", "known_peripherals", "connect", "discover", "read", "write"})
    EXPECT_EQ(count_calls(call), 0u) << call;
}

// One adapter condition and the word the "state" operation must answer for it.
struct StateRow {
  // Becomes the suffix of the gtest name, so it must be unique among the rows and made of letters,
  // digits and underscores.
  std::string name;
  std::function<void(SimScenario&)> setup;
  Json answer;
};

// Built on the plain gtest base and not on BridgeTest, because each row needs its own scenario
// before a harness exists.
class StateTest : public ::testing::TestWithParam<StateRow> {};

TEST_P(StateTest, AnswersTheAdapterWord) {
  SimScenario scenario = quiet_scenario();
  // The scenario has to be changed before the harness is built from it, since ble_open below
  // already touches the adapter.
  GetParam().setup(scenario);
  BridgeHarness f(scenario);
  ASSERT_EQ(f.open(), envelope_value(nullptr));  // ble_open never fails on the radio's account
  EXPECT_EQ(f.op({{"op", "state"}}), envelope_value(GetParam().answer));
}

// The rows separate two stages. Without a usable adapter (absent, listing failed or hung) the word
// is "unsupported", except that a refused permission gives "unauthorized". Once an adapter is
// there, a state read that fails or hangs gives "unknown". A hung event stream changes nothing:
// the state is still read and answered.
INSTANTIATE_TEST_SUITE_P(
    Bridge, StateTest,
    ::testing::Values(
        StateRow{"on", [](SimScenario&) {}, "powered-on"},
        StateRow{"off", [](SimScenario& s) { s.power = BleAdapterPower::powered_off; },
                 "powered-off"},
        StateRow{"platform_unknown", [](SimScenario& s) { s.power = BleAdapterPower::unknown; },
                 "unknown"},
        StateRow{"no_adapter", [](SimScenario& s) { s.adapter_present = false; }, "unsupported"},
        StateRow{"denied",
                 [](SimScenario& s) {
                   s.faults.push_back({"first_adapter", "", SimFaultMode::unauthorized});
                 },
                 "unauthorized"},
        StateRow{"listing_fails",
                 [](SimScenario& s) {
                   s.faults.push_back({"first_adapter", "", SimFaultMode::fail});
                 },
                 "unsupported"},
        StateRow{"open_hangs",
                 [](SimScenario& s) {
                   s.faults.push_back({"first_adapter", "", SimFaultMode::hang});
                 },
                 "unsupported"},
        StateRow{"state_read_fails",
                 [](SimScenario& s) {
                   s.faults.push_back({"state", "", SimFaultMode::fail});
                 },
                 "unknown"},
        StateRow{"state_read_hangs",
                 [](SimScenario& s) {
                   s.faults.push_back({"state", "", SimFaultMode::hang});
                 },
                 "unknown"},
        StateRow{"events_hang_still_opens",
                 [](SimScenario& s) {
                   s.faults.push_back({"open_events", "", SimFaultMode::hang});
                 },
                 "powered-on"}),
    [](const auto& info) { return info.param.name; });

TEST(BridgeScenario, WithoutAnAdapterRadioOperationsFailBle) {
  auto s = quiet_scenario();
  s.adapter_present = false;
  BridgeHarness f(s);
  const std::string trainer_id = f.trainer_id();
  ASSERT_EQ(f.open(), envelope_value(nullptr));
  // The service is on the allowed list, so the scan gets past the "invalid" check and fails for
  // want of a radio.
  EXPECT_EQ(f.op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanA}}), envelope_error("ble"));
  EXPECT_EQ(f.op(BridgeTest::connect_req(trainer_id, kLinkA)), envelope_error("ble"));
  // The failed connect left no reservation behind: the same id fails the same way again.
  EXPECT_EQ(f.op(BridgeTest::connect_req(trainer_id, kLinkA)), envelope_error("ble"));
}

TEST_F(BridgeTest, ScanReplacesStopsAndRefuses) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // Sent first, while no scan runs, so the zero count below shows that an off-list service is
  // refused before the radio is asked.
  EXPECT_EQ(op({{"op", "scan"}, {"service", uuid16(0x180A)}, {"scan", kScanA}}),
            envelope_error("invalid"));
  EXPECT_EQ(count_calls("start_scan"), 0u);
  EXPECT_EQ(op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanA}}), envelope_value(nullptr));
  auto starts = sim_.calls("start_scan");
  ASSERT_EQ(starts.size(), 1u);
  // The radio is given the requested service as its filter, and no other.
  EXPECT_EQ(starts[0].detail["services"], Json::array({kFtms}));
  // A second scan stops the first, then starts its own.
  EXPECT_EQ(op({{"op", "scan"}, {"service", kHeartRate}, {"scan", kScanB}}),
            envelope_value(nullptr));
  EXPECT_EQ(count_calls("stop_scan"), 1u);
  EXPECT_EQ(count_calls("start_scan"), 2u);
  // stopScan with the old token stops nothing.
  EXPECT_EQ(op({{"op", "stopScan"}, {"scan", kScanA}}), envelope_value(nullptr));
  EXPECT_EQ(count_calls("stop_scan"), 1u);
  // The old token must not end the newer scan: the scan slot is matched by token, not just by
  // whether something is running.
  EXPECT_TRUE(sim_.scanning());
  EXPECT_EQ(op({{"op", "stopScan"}, {"scan", kScanB}}), envelope_value(nullptr));
  EXPECT_EQ(count_calls("stop_scan"), 2u);
  EXPECT_FALSE(sim_.scanning());
}

TEST_F(BridgeTest, AFailedReplacingStopLeavesNoScan) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanA}}), envelope_value(nullptr));
  // The last field limits the fault to one call, so a later stop_scan would succeed again.
  sim_.add_fault({"stop_scan", "", SimFaultMode::fail, 1});
  EXPECT_EQ(op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanB}}), envelope_error("ble"));
  // Still the first scan's start: the replacement stops the old scan before it starts its own, and
  // a failed stop ends the operation there.
  EXPECT_EQ(count_calls("start_scan"), 1u);
  // Drops what the first scan may already have reported, so that anything found below was
  // forwarded after the failed replacement.
  channels_->clear();
  sim_.advertise_now();
  // Nothing signals that a candidate did not come, so the test leaves time for a wrongly forwarded
  // one to arrive.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(channels_->of_kind("candidate").empty());
  // stopScan of the old token now finds nothing to stop.
  EXPECT_EQ(op({{"op", "stopScan"}, {"scan", kScanA}}), envelope_value(nullptr));
}

TEST_F(BridgeTest, AFailedOrHungScanStartLeavesTheSlotInactive) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  for (auto mode : {SimFaultMode::fail, SimFaultMode::hang}) {
    // Each fault hits one call, so the two rounds are independent; the hang round also shows that
    // the start is bounded.
    sim_.add_fault({"start_scan", "", mode, 1});
    EXPECT_EQ(op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanA}}), envelope_error("ble"));
    // Nothing active: stopScan with that token stops nothing.
    std::size_t stops = count_calls("stop_scan");
    EXPECT_EQ(op({{"op", "stopScan"}, {"scan", kScanA}}), envelope_value(nullptr));
    EXPECT_EQ(count_calls("stop_scan"), stops);
  }
  // Here the start succeeds and the stop hangs, so the stop's own bound must turn the silence into
  // "ble".
  sim_.add_fault({"stop_scan", "", SimFaultMode::hang, 1});
  ASSERT_EQ(op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanA}}), envelope_value(nullptr));
  EXPECT_EQ(op({{"op", "stopScan"}, {"scan", kScanA}}), envelope_error("ble"));
}

TEST_F(BridgeTest, ConnectRefusalsTable) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  struct Row {
    std::string id;
    Json answer;
  };
  // A valid id is exactly 64 hex digits. The rows are one short, one long, the right length with a
  // letter past "f", the right length with a byte outside ASCII, and empty.
  const Row rows[] = {
      {std::string(63, 'a'), envelope_error("invalid")},
      {std::string(65, 'a'), envelope_error("invalid")},
      {std::string(63, 'a') + "g", envelope_error("invalid")},
      {std::string(63, 'a') + "\xC3", envelope_error("invalid")},
      {"", envelope_error("invalid")},
  };
  for (const auto& r : rows) EXPECT_EQ(op(connect_req(r.id, kLinkA)), r.answer) << r.id;
  EXPECT_EQ(count_calls("known_peripherals"), 0u);  // refused before the radio
}

TEST_F(BridgeTest, AnUpperCaseIdPassesTheCheckButFailsAfterTheFallbackScan) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  std::string upper = trainer_id();
  // toupper is undefined for negative values other than EOF, and char may be signed, hence the
  // cast to unsigned char.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto started = std::chrono::steady_clock::now();
  // Upper-case hex passes the format check, but ids are compared as they are, so no listing
  // matches and the connect runs through the whole fallback wait.
  EXPECT_EQ(op(connect_req(upper, kLinkA)), envelope_error("ble"));
  // The elapsed time shows that the fallback really waited and did not give up early; 30 ms is
  // slack for timer precision.
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            short_timeouts().unknown_device_wait - 30ms);
  auto starts = sim_.calls("start_scan");
  ASSERT_EQ(starts.size(), 1u);
  // The fallback cannot know which kind of device the id belongs to, so its scan asks for both
  // services at once.
  EXPECT_EQ(starts[0].detail["services"], Json::array({kFtms, kHeartRate}));
  EXPECT_EQ(count_calls("stop_scan"), 1u);
  EXPECT_GT(count_calls("known_peripherals"), 3u);  // polled
  // The fallback produced no candidates: it is not the page's scan.
  EXPECT_TRUE(channels_->of_kind("candidate").empty());
}

// The fallback's whole wait is bounded: a listing that starts near the end of it is cut short
// there instead of running its own full bound past it.
TEST(BridgeScenario, TheFallbackWaitEndsAtItsBoundEvenDuringASlowListing) {
  BleTimeouts t = short_timeouts();
  // The bounds are chosen against the 290 ms delay and the 20 ms poll: listings start at 0, 310
  // and 620 ms into the wait, and the third would answer at 910 ms. Ending near 700 ms is
  // therefore possible only if that listing is cut short.
  t.known_peripherals = 300ms;
  t.unknown_device_wait = 700ms;
  t.unknown_device_poll = 20ms;
  SimScenario scenario = quiet_scenario();
  // Every listing answers just inside its own bound: the third starts 620 ms into the wait.
  scenario.faults.push_back({"known_peripherals", "", SimFaultMode::delay, -1, 290});
  BridgeHarness f(scenario, t);
  ASSERT_EQ(f.open(), envelope_value(nullptr));
  EXPECT_EQ(f.op(BridgeTest::connect_req(std::string(64, 'a'), kLinkA)), envelope_error("ble"));
  auto starts = f.sim_.calls("start_scan");
  auto stops = f.sim_.calls("stop_scan");
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(stops.size(), 1u);
  // Measured between the radio's own scan start and stop, so time spent before the fallback began
  // does not count. The upper limit of 760 ms lies well below the 910 ms of an uncut listing.
  EXPECT_LE(stops[0].at - starts[0].at, t.unknown_device_wait + 60ms);
  EXPECT_GE(stops[0].at - starts[0].at, t.unknown_device_wait - 30ms);
}

TEST_F(BridgeTest, AFallbackFindsADeviceThatAppearsOnlyAfterTheScanStarts) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // In this fixture the trainer is not listed until a scan has run, so a plain look-up would miss
  // it and the connect has to go through the fallback.
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
  EXPECT_TRUE(sim_.connected(trainer()));
  // The fallback ends its own scan on success too; a scan left running would keep the radio busy
  // with nobody holding its token.
  EXPECT_EQ(count_calls("stop_scan"), 1u);
  EXPECT_FALSE(sim_.scanning());
}

TEST_F(BridgeTest, TheFallbackIsBusyDuringAPageScan) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanA}}), envelope_value(nullptr));
  // The fallback needs the scan slot, and it answers "busy" instead of taking the page's scan
  // away; the start count below stays at the page's one.
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_error("busy"));
  EXPECT_EQ(count_calls("start_scan"), 1u);
  // The failed connect released its reservation: after the scan it connects.
  ASSERT_EQ(op({{"op", "stopScan"}, {"scan", kScanA}}), envelope_value(nullptr));
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
}

TEST_F(KnownDevicesTest, LinkLimitsAndDuplicates) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
  // One link is in use and a place is still free, so this "busy" comes from the id being taken and
  // not from the limit of two.
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkB)), envelope_error("busy"));  // same id
  EXPECT_EQ(op(connect_req(strap_id(), kLinkB)), envelope_value(nullptr));
  // The id is well formed but belongs to no device. "busy" instead of a fallback and "ble" shows
  // that the limit is checked before the device is looked for.
  EXPECT_EQ(op(connect_req(std::string(64, 'e'), kLinkC)), envelope_error("busy"));  // third
  EXPECT_EQ(count_calls("connect"), 2u);
  // Disconnect frees a place; a pair that matches nothing answers null.
  EXPECT_EQ(op(link_req("disconnect", strap_id(), kLinkA)), envelope_value(nullptr));
  EXPECT_TRUE(sim_.connected(strap()));
  EXPECT_EQ(op(link_req("disconnect", strap_id(), kLinkB)), envelope_value(nullptr));
  EXPECT_FALSE(sim_.connected(strap()));
  EXPECT_EQ(op(connect_req(strap_id(), kLinkC)), envelope_value(nullptr));
}

TEST_F(KnownDevicesTest, AFailedConnectFreesItsReservationAndDisconnects) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // A refused connect and one that never answers must end alike: error "ble", one disconnect sent,
  // reservation gone.
  for (auto mode : {SimFaultMode::fail, SimFaultMode::hang}) {
    sim_.add_fault({"connect", "", mode, 1});
    std::size_t disconnects = count_calls("disconnect");
    EXPECT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_error("ble"));
    // The disconnect is sent although the connect failed, because after a timeout the radio may
    // still bring the device up.
    EXPECT_EQ(count_calls("disconnect"), disconnects + 1);
  }
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
  // This time the failure comes in the device listing, before any connect call; the retry would
  // get "busy" if the reservation had stayed.
  sim_.add_fault({"known_peripherals", "", SimFaultMode::hang, 1});
  EXPECT_EQ(op(connect_req(strap_id(), kLinkB)), envelope_error("ble"));
  EXPECT_EQ(op(connect_req(strap_id(), kLinkB)), envelope_value(nullptr));
}

// A page disconnect while the radio connects: the connect answers "cancelled" and the
// peripheral it connected does not stay connected with no link to release it.
TEST_F(KnownDevicesTest, ADisconnectDuringConnectLeavesThePeripheralDisconnected) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // The gate holds the radio call once it is entered. It must be armed before the operation
  // starts, and wait_entered makes sure the connect is inside the radio before the page
  // disconnects.
  auto gate = sim_.arm_gate("connect");
  auto connecting = start_op(connect_req(trainer_id(), kLinkA));
  ASSERT_TRUE(gate->wait_entered());
  EXPECT_EQ(op(link_req("disconnect", trainer_id(), kLinkA)), envelope_value(nullptr));
  gate->release();
  EXPECT_EQ(connecting->wait().envelope(), envelope_error("cancelled"));
  EXPECT_FALSE(sim_.connected(trainer()));
  auto disconnects = sim_.calls("disconnect");
  auto connects = sim_.calls("connect");
  ASSERT_FALSE(disconnects.empty());
  // The final word to the radio must be a disconnect. The reconnect below comes after these logs
  // were copied, so it does not disturb the comparison.
  EXPECT_GT(disconnects.back().at, connects.back().at);
  // The device is free for the next connect.
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkB)), envelope_value(nullptr));
}

TEST_F(KnownDevicesTest, AConnectInterruptedByCloseLeavesThePeripheralDisconnected) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  auto gate = sim_.arm_gate("connect");
  auto connecting = start_op(connect_req(trainer_id(), kLinkA));
  ASSERT_TRUE(gate->wait_entered());
  // The close is answered while the gate is still shut: it does not need the radio's answer to the
  // pending connect.
  EXPECT_EQ(op({{"op", "close"}}), envelope_value(nullptr));
  gate->release();
  EXPECT_EQ(connecting->wait().envelope(), envelope_error("cancelled"));
  EXPECT_FALSE(sim_.connected(trainer()));
}

TEST_F(KnownDevicesTest, AConnectSupersededByANewerLinkLeavesTheNewerOneAlone) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  auto gate = sim_.arm_gate("connect");
  auto first = start_op(connect_req(trainer_id(), kLinkA));
  ASSERT_TRUE(gate->wait_entered());
  ASSERT_EQ(op(link_req("disconnect", trainer_id(), kLinkA)), envelope_value(nullptr));
  // The gate holds one call, so this second connect passes while the first is still inside the
  // radio, and link B owns the device when the first returns.
  ASSERT_EQ(op(connect_req(trainer_id(), kLinkB)), envelope_value(nullptr));
  // Taken after the page's own disconnect and before the release, so any increase could come only
  // from the superseded connect cleaning up.
  std::size_t disconnects = count_calls("disconnect");
  gate->release();
  EXPECT_EQ(first->wait().envelope(), envelope_error("cancelled"));
  EXPECT_EQ(count_calls("disconnect"), disconnects);
  EXPECT_TRUE(sim_.connected(trainer()));
  // "ble" and not "cancelled" proves that link B is still in the table; it merely has no
  // discovered characteristics yet.
  EXPECT_EQ(op(read_req(trainer_id(), kLinkB, 0x180F, 0x2A19)),
            envelope_error("ble"));  // not discovered
}

// A connect whose radio answers just after the bound: the call has failed "ble", but the
// device came up connected; the late success is released unless a newer link holds it.
TEST_F(KnownDevicesTest, AConnectAnsweringAfterItsBoundDoesNotKeepTheDevice) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // The answer comes 300 ms after the bound, which leaves the second case time to finish its
  // reconnect before the late success arrives.
  const int late_ms = static_cast<int>(short_timeouts().connect.count()) + 300;
  struct Case {
    const char* name;
    bool reconnect_meanwhile;
    bool connected_after;
  };
  const Case cases[] = {
      {"nobody holds the device", false, false},
      {"a newer link holds it", true, true},
  };
  // A separate token for each case; link B is kept for the reconnect, so the late success never
  // carries the token that holds the device.
  const char* links[] = {kLinkA, kLinkC};
  int round = 0;
  for (const auto& c : cases) {
    const char* link = links[round++];
    // Limited to one call, so the reconnect in the second case is not delayed as well.
    sim_.add_fault({"connect", "", SimFaultMode::delay, 1, late_ms});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(op(connect_req(trainer_id(), link)), envelope_error("ble")) << c.name;
    if (c.reconnect_meanwhile) {
      EXPECT_EQ(op(connect_req(trainer_id(), kLinkB)), envelope_value(nullptr)) << c.name;
    }
    // Past the late answer and the release it starts.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(late_ms + 200));
    EXPECT_EQ(sim_.connected(trainer()), c.connected_after) << c.name;
  }
  // The link that won keeps working.
  EXPECT_EQ(op(link_req("discover", trainer_id(), kLinkB)).at("ok"), true);
}

TEST_F(KnownDevicesTest, DiscoverSubscribesTheListedCharacteristics) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // The answer lists the characteristics that were subscribed, which is how the page learns where
  // values can come from.
  EXPECT_EQ(connect_discover(trainer_id(), kLinkA),
            envelope_value(Json::array({uuid16(0x2AD2), uuid16(0x2ADA), uuid16(0x2AD9)})));
  // Link A is already discovered, so a repeat is "busy", while link B does not exist for this
  // device and gets "cancelled".
  EXPECT_EQ(op(link_req("discover", trainer_id(), kLinkA)), envelope_error("busy"));
  EXPECT_EQ(op(link_req("discover", trainer_id(), kLinkB)), envelope_error("cancelled"));
  // The refused second discovery left the first one's forwarding alone, once per value.
  sim_.notify(trainer(), 0x1826, 0x2AD2, {0x44, 0});
  // A second forwarder on the same link would deliver this one notification twice.
  EXPECT_EQ(channels_->of_kind("value").size(), 1u);
  EXPECT_EQ(connect_discover(strap_id(), kLinkB), envelope_value(Json::array({uuid16(0x2A37)})));
  for (const auto& c : sim_.calls("subscribe")) {
    EXPECT_NE(c.target, "2a19") << "battery is never subscribed";
    EXPECT_NE(c.target, "2a63") << "off-list services are never subscribed";
  }
}

TEST(BridgeScenario, DiscoverLeavesOutWhatCannotBeSubscribed) {
  auto s = known_scenario();
  // Two ways to drop out of the list: the control point cannot indicate, and the subscription to
  // 2ada never answers. Discovery must still succeed with what is left, so one bad characteristic
  // does not cost the link.
  s.devices[0].control_point_indicate = false;
  s.faults.push_back({"subscribe", "2ada", SimFaultMode::hang});
  BridgeHarness f(s);
  ASSERT_EQ(f.open(), envelope_value(nullptr));
  EXPECT_EQ(f.connect_discover(f.trainer_id(), kLinkA),
            envelope_value(Json::array({uuid16(0x2AD2)})));
}

TEST_F(KnownDevicesTest, DiscoverBeforeThePeripheralIsStoredFailsBle) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // The listing takes 80 ms and discover is sent after about 20 ms, when the link is reserved but
  // has no peripheral yet. That is why the answer is "ble" and not the "cancelled" of a missing
  // link; the connect itself goes on undisturbed.
  sim_.add_fault({"known_peripherals", "", SimFaultMode::delay, 1, 80});
  auto connecting = start_op(connect_req(trainer_id(), kLinkA));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(op(link_req("discover", trainer_id(), kLinkA)), envelope_error("ble"));
  EXPECT_EQ(connecting->wait().envelope(), envelope_value(nullptr));
}

TEST_F(KnownDevicesTest, DiscoverFailuresTable) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // Both calls are needed before any value can be forwarded, so a failure in either fails the
  // whole discovery, unlike a single subscription that fails.
  for (const char* call : {"discover", "open_notifications"}) {
    for (auto mode : {SimFaultMode::fail, SimFaultMode::hang}) {
      ASSERT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
      sim_.add_fault({call, "", mode, 1});
      EXPECT_EQ(op(link_req("discover", trainer_id(), kLinkA)), envelope_error("ble")) << call;
      // Discovery failing does not remove the link, so it is dropped here; otherwise the next
      // round's connect would be "busy".
      EXPECT_EQ(op(link_req("disconnect", trainer_id(), kLinkA)), envelope_value(nullptr));
    }
  }
}

TEST_F(KnownDevicesTest, ReadsAndWritesOnTheLink) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // The allow-list comes before the link: no link at all is still "invalid".
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180D, 0x2A37)), envelope_error("invalid"));
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x1826, 0x2AD9)), envelope_error("invalid"));
  EXPECT_EQ(op(write_req(trainer_id(), kLinkA, {5, 0, 0x80})), envelope_error("invalid"));
  // An allowed read without a link: now that the list check passes, the missing link decides the
  // answer.
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180F, 0x2A19)), envelope_error("cancelled"));
  ASSERT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180F, 0x2A19)),
            envelope_error("ble"));  // undiscovered
  ASSERT_EQ(op(link_req("discover", trainer_id(), kLinkA)).at("ok"), true);
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180F, 0x2A19)), envelope_value(Json::array({87})));
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x1826, 0x2AD8)),
            envelope_value(Json::array({0, 0, 0xD0, 0x07, 1, 0})));
  EXPECT_EQ(op(read_req(trainer_id(), kLinkB, 0x180F, 0x2A19)), envelope_error("cancelled"));
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180A, 0x2A28)), envelope_error("invalid"));
  // A listed characteristic that the device lacks.
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180D, 0x2A37)), envelope_error("invalid"));
  // 200 is sent as 200, 0 with the low byte first, and the simulated trainer decodes it back to
  // 200 watts below.
  EXPECT_EQ(op(write_req(trainer_id(), kLinkA, {5, 200, 0})), envelope_value(nullptr));
  EXPECT_EQ(sim_.target_watts(trainer()), 200);
  auto writes = sim_.calls("write");
  // The refused write at the top of the test must not appear here, so exactly one write reached
  // the radio.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].detail["bytes"], Json::array({5, 200, 0}));
  for (auto mode : {SimFaultMode::fail, SimFaultMode::hang}) {
    // Tied to characteristic 2a19 and to one call, so the fault is used up by the next line and
    // cannot leak into the following round.
    sim_.add_fault({"read", "2a19", mode, 1});
    EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180F, 0x2A19)), envelope_error("ble"));
    sim_.add_fault({"write", "", mode, 1});
    EXPECT_EQ(op(write_req(trainer_id(), kLinkA, {7})), envelope_error("ble"));
  }
}

TEST_F(KnownDevicesTest, ReadOrWriteWhileTheLinkIsDroppedAnswersCancelled) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(connect_discover(trainer_id(), kLinkA).at("ok"), true);
  struct Row {
    const char* call;
    Json request;
  };
  const Row rows[] = {{"read", read_req(trainer_id(), kLinkA, 0x1826, 0x2ACC)},
                      {"write", write_req(trainer_id(), kLinkA, {7})}};
  // A round starts and ends with link A connected and discovered. The operation is held inside the
  // radio while its link is replaced, so the radio's result arrives for a link that is gone.
  for (const auto& r : rows) {
    auto gate = sim_.arm_gate(r.call);
    auto pending = start_op(r.request);
    ASSERT_TRUE(gate->wait_entered());
    ASSERT_EQ(op(link_req("disconnect", trainer_id(), kLinkA)), envelope_value(nullptr));
    // Reconnected under another token meanwhile: still not the caller's link.
    ASSERT_EQ(op(connect_req(trainer_id(), kLinkB)), envelope_value(nullptr));
    gate->release();
    // The device is connected again, so checking the id alone would pass. The check after the
    // radio call must compare the token too, or link A's caller would get an answer through link
    // B.
    EXPECT_EQ(pending->wait().envelope(), envelope_error("cancelled")) << r.call;
    ASSERT_EQ(op(link_req("disconnect", trainer_id(), kLinkB)), envelope_value(nullptr));
    ASSERT_EQ(connect_discover(trainer_id(), kLinkA).at("ok"), true);
  }
}

TEST_F(KnownDevicesTest, OperationsOnDifferentLinksRunConcurrently) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(connect_discover(trainer_id(), kLinkA).at("ok"), true);
  ASSERT_EQ(connect_discover(strap_id(), kLinkB).at("ok"), true);
  // The gate is limited to characteristic 2acc, so the strap's battery read on 2a19 is not held by
  // it.
  auto gate = sim_.arm_gate("read", "2acc");
  auto held = start_op(read_req(trainer_id(), kLinkA, 0x1826, 0x2ACC));
  ASSERT_TRUE(gate->wait_entered());
  EXPECT_EQ(op(read_req(strap_id(), kLinkB, 0x180F, 0x2A19)), envelope_value(Json::array({64})));
  EXPECT_EQ(op({{"op", "state"}}), envelope_value("powered-on"));
  // Without this the test could pass even if the first read had already ended before the other
  // operations ran.
  EXPECT_FALSE(held->answered());
  gate->release();
  EXPECT_EQ(held->wait().envelope().at("ok"), true);
}

TEST_F(KnownDevicesTest, DisconnectThatFailsStillRemovesTheLink) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
  // The page sees the error, but the link is removed regardless; the read below gets "cancelled",
  // so its place is not blocked by a device that does not respond.
  sim_.add_fault({"disconnect", "", SimFaultMode::hang, 1});
  EXPECT_EQ(op(link_req("disconnect", trainer_id(), kLinkA)), envelope_error("ble"));
  EXPECT_EQ(op(read_req(trainer_id(), kLinkA, 0x180F, 0x2A19)), envelope_error("cancelled"));
}

TEST_F(KnownDevicesTest, ASecondOpenClosesTheFirstSessionsLinks) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
  ASSERT_EQ(op(connect_req(strap_id(), kLinkB)), envelope_value(nullptr));
  // The new open is answered after the old session's devices are released, so both can be checked
  // at once without waiting.
  EXPECT_EQ(open(kOtherOwner), envelope_value(nullptr));
  EXPECT_FALSE(sim_.connected(trainer()));
  EXPECT_FALSE(sim_.connected(strap()));
  EXPECT_EQ(count_calls("disconnect"), 2u);
  // The same id and token work for the new owner, so nothing of the old session's table is left.
  EXPECT_EQ(op(connect_req(trainer_id(), kLinkA), kOtherOwner), envelope_value(nullptr));
}

// Close with two devices whose disconnects never answer: the scan stop and the disconnects
// are bounded, and the disconnects run at once.
TEST_F(KnownDevicesTest, CloseIsBoundedAndDisconnectsConcurrently) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  ASSERT_EQ(op(connect_req(trainer_id(), kLinkA)), envelope_value(nullptr));
  ASSERT_EQ(op(connect_req(strap_id(), kLinkB)), envelope_value(nullptr));
  // No call limit is given, so both disconnects hang and close can get past them only through its
  // bounds.
  sim_.add_fault({"disconnect", "", SimFaultMode::hang});
  sim_.add_fault({"stop_scan", "", SimFaultMode::hang});
  const auto t = short_timeouts();
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(op({{"op", "close"}}), envelope_value(nullptr));
  auto took = std::chrono::steady_clock::now() - started;
  // No scan was started, yet the lower limit includes the scan stop: close asks the radio to stop
  // in any case. The disconnects come after that stop.
  EXPECT_GE(took, t.scan_stop + t.disconnect - 20ms);
  // Disconnects made one after the other would need the scan stop plus two disconnect bounds;
  // staying under that, less 20 ms, shows that they overlap.
  EXPECT_LT(took, t.scan_stop + 2 * t.disconnect - 20ms);
  EXPECT_EQ(count_calls("disconnect"), 2u);
  // Close ends the session even though none of its radio calls were answered.
  EXPECT_EQ(op({{"op", "state"}}), envelope_error("cancelled"));
}

TEST_F(BridgeTest, CloseWaitsForARunningConnectFallback) {
  ASSERT_EQ(open(), envelope_value(nullptr));
  // A valid id that no device has, so the fallback keeps polling until something else ends it.
  std::string never(64, 'd');
  auto connecting = start_op(connect_req(never, kLinkA));
  // Waits until the fallback has its scan running; closing earlier would test a connect that had
  // not reached the fallback.
  ASSERT_TRUE(wait_until([&] { return !(count_calls("start_scan") == 0); }));
  // Armed before the close so that it catches the next scan stop, which is the fallback's own and
  // not the one close makes.
  auto fallback_stop = sim_.arm_gate("stop_scan");
  auto closing = start_op({{"op", "close"}});
  // Close emptied the table, so the fallback's next round ends it "cancelled"; its own scan
  // stop still holds the operation lock, and close waits for it.
  ASSERT_TRUE(fallback_stop->wait_entered());
  // Gives a close that wrongly does not wait the time to answer, since its absence cannot be
  // signalled.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(closing->answered());
  fallback_stop->release();
  EXPECT_EQ(closing->wait().envelope(), envelope_value(nullptr));
  EXPECT_EQ(connecting->wait().envelope(), envelope_error("cancelled"));
  // One stop from the fallback and one from close, which asks for its own after the lock is free.
  EXPECT_EQ(count_calls("stop_scan"), 2u);
}

}  // namespace
}  // namespace velandro::testing
#endif
