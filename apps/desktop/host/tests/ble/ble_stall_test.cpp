// Bluetooth trouble must not stall the rest of the host: a bridge task waiting for the radio
// or for the operation lock holds no runtime worker, so the file store answers at once.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "../store/store_fixture.hpp"
#include "ble_fixture.hpp"

#ifdef VELANDRO_DEV_BUILD
namespace velandro::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The product's bounds and worker count, with a radio whose state reads and scan starts never
// answer, and a real file store beside it.
class HungRadioTest : public BridgeTest {
 protected:
  HungRadioTest() : BridgeTest(hung_radio(), BleTimeouts{}) {
    auto opened = open_store(folder_.path());
    if (opened) store_ = std::move(opened).value();
    app_.store = store_.get();
    app_.volume_info = &volume_;
  }

  static SimScenario hung_radio() {
    SimScenario s = quiet_scenario();
    s.faults.push_back({"state", "", SimFaultMode::hang});
    s.faults.push_back({"start_scan", "", SimFaultMode::hang});
    return s;
  }

  TempFolder folder_;
  std::unique_ptr<Store> store_;
  FakeVolumeInfo volume_;
};

TEST_F(HungRadioTest, WithEightBluetoothCallsHangingTheFileStoreAnswersAtOnce) {
  ASSERT_TRUE(store_);
  ASSERT_EQ(open(), envelope_value(nullptr));
  const auto started = Clock::now();
  std::vector<std::shared_ptr<PendingReply>> hanging;
  for (int i = 0; i < 6; ++i) hanging.push_back(start_op({{"op", "state"}}));
  // One scan waits for the radio holding the operation lock, the other waits for that lock.
  hanging.push_back(start_op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanA}}));
  hanging.push_back(start_op({{"op", "scan"}, {"service", kFtms}, {"scan", kScanB}}));
  ASSERT_TRUE(
      wait_until([&] { return count_calls("state") == 6 && count_calls("start_scan") == 1; }));

  const auto asked = Clock::now();
  EXPECT_EQ(call("local_store", {{"request", req("directory", "d")}}), envelope_value(nullptr));
  EXPECT_EQ(call("local_store", {{"request", req("list", "")}}),
            envelope_value(Json::array({"d"})));
  // Queued behind a hung radio call it would wait at least the 3 s state bound.
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(2000));
  for (auto& reply : hanging) EXPECT_FALSE(reply->answered());

  // The state reads ran out together, each after its own 3 s bound, not one after another (18 s).
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(hanging[i]->wait().envelope(), envelope_value("unknown")) << i;
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(9000));
  // Each scan may spend its start bound and its fallback start bound; the caps only end a hung
  // test.
  EXPECT_EQ(hanging[6]->wait(20s).envelope(), envelope_error("ble"));
  EXPECT_EQ(hanging[7]->wait(20s).envelope(), envelope_error("ble"));
}

}  // namespace
}  // namespace velandro::testing
#endif
