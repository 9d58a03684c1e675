// The simulated radio stopped while an answer of its own is still queued on its clock.
#ifdef VELANDRO_DEV_BUILD

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ble_fixture.hpp"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace velandro::testing {
namespace {

// A page whose channel holds the radio's thread in its first send until released.
class HoldingChannels final : public ChannelPort {
 public:
  bool send(std::uint64_t, const Json&) override {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!armed_) return true;
    armed_ = false;
    entered_ = true;
    changed_.notify_all();
    changed_.wait(hold, [&] { return released_; });
    return true;
  }
  void arm() {
    std::lock_guard<std::mutex> hold(mutex_);
    armed_ = true;
  }
  bool wait_entered() {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, 2s, [&] { return entered_; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false, entered_ = false, released_ = false;
};

// A control-point write's indication is queued on the radio's clock after the write answers.
// Stopping the radio with one still queued must free the radio: the queued answer may not hold
// it alive from inside its own queue.
TEST(SimTeardown, ARadioStoppedWithAnIndicationQueuedIsFreed) {
  auto channels = std::make_shared<HoldingChannels>();
  std::thread releaser;
  {
    BridgeHarness h(known_scenario());
    auto opened = std::make_shared<PendingReply>();
    h.dispatcher_.dispatch("ble_open", {{"owner", kOwner}, {"events", {{"__channel", 1u}}}}, opened,
                           channels);
    ASSERT_EQ(opened->wait().envelope(), envelope_value(nullptr));
    ASSERT_EQ(h.connect_discover(h.trainer_id(), kLinkA),
              envelope_value(Json::array({uuid16(0x2AD2), uuid16(0x2ADA), uuid16(0x2AD9)})));
    channels->arm();
    // The first indication holds the radio's thread in the page's channel ...
    ASSERT_EQ(h.op(BridgeTest::write_req(h.trainer_id(), kLinkA, {0x00})), envelope_value(nullptr));
    ASSERT_TRUE(channels->wait_entered());
    // ... so the second one stays queued behind it when the radio stops.
    ASSERT_EQ(h.op(BridgeTest::write_req(h.trainer_id(), kLinkA, {0x07})), envelope_value(nullptr));
    releaser = std::thread([channels] {
      std::this_thread::sleep_for(200ms);
      channels->release();
    });
  }
  releaser.join();
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the stopped radio was not freed";
#else
  GTEST_SKIP() << "the leak check runs in the asan flavour";
#endif
}

}  // namespace
}  // namespace velandro::testing

#endif  // VELANDRO_DEV_BUILD
