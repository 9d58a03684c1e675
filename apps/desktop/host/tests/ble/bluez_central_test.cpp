// BluezCentral against a mocked BlueZ on a private bus: adapter look-up and refusals, state,
// scans and their filter, advertisements and drops as events, connect, the GATT tree, reads,
// writes, subscriptions, notifications, error replies and calls that never answer.
#include "platform/linux/bluez_central.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "bluez_fixture.hpp"
#include "platform/ble_central.hpp"

namespace velandro::testing {
namespace {

using namespace std::chrono_literals;

// How long a call that must answer may take. Only silence is checked against a short bound;
// this one just keeps a slow, loaded machine (the mocked daemon is Python) from failing a call
// that does answer.
constexpr auto kLimit = 10s;
// The same address twice: as text for the mock, as bytes for comparing with what the central
// reports. Both must change together.
const char* kTrainerAddress = "C0:FF:EE:00:00:01";
const BleAddress kTrainer{{0xC0, 0xFF, 0xEE, 0x00, 0x00, 0x01}};

// Starts a platform call and waits on this thread for at most `limit` for its answer.
template <class T>
std::optional<Result<T, BleFailure>> wait(std::function<void(BleCallback<T>)> start,
                                          std::chrono::milliseconds limit = kLimit) {
  // Held by shared_ptr because the callback may run after this function has given up waiting;
  // locals captured by reference would be gone by then.
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result<T, BleFailure>> answer;
  };
  auto pending = std::make_shared<Pending>();
  start([pending](Result<T, BleFailure> answer) {
    std::lock_guard<std::mutex> hold(pending->mutex);
    // Only the first answer is kept, so a repeated callback cannot replace it.
    if (!pending->answer) pending->answer.emplace(std::move(answer));
    pending->done.notify_all();
  });
  std::unique_lock<std::mutex> hold(pending->mutex);
  pending->done.wait_for(hold, limit, [&] { return pending->answer.has_value(); });
  // An empty optional means silence, while a Result holding a BleFailure means that the call was
  // answered with an error. Tests rely on that difference. The lock is still held while the answer
  // is moved out.
  return std::move(pending->answer);
}

// Whether the process shows as stopped ("T" in /proc) within a second.
bool stopped_soon(pid_t pid) {
  // 200 polls with 5 ms pauses make up the one second.
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The process name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the search runs from the end. In "1234 (python3) T 1" the state letter is two characters
    // after the last one.
    auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T')
      return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// For calls that are expected to succeed. Silence or an error is recorded as a test failure and
// T{} is returned, which is null for the shared_ptr types, so callers check the pointer before
// using it.
template <class T>
T value_of(std::function<void(BleCallback<T>)> start) {
  auto answer = wait<T>(std::move(start));
  EXPECT_TRUE(answer && answer->ok());
  if (!answer || !answer->ok()) return T{};
  return std::move(*answer).value();
}

// Collects a stream's events from the D-Bus thread.
template <class Event>
class Collector {
 public:
  // The callback keeps a plain pointer to this collector, so the stream has to be stopped before
  // the collector is destroyed.
  void attach(BleStream<Event>& stream) {
    stream.start(
        [this](Event e) {
          std::lock_guard<std::mutex> hold(mutex_);
          events_.push_back(std::move(e));
          changed_.notify_all();
        },
        [] {});
  }
  // Looks through the events collected so far as well as later ones, so an event that arrived
  // before this call still counts. For the same reason an old event can satisfy a later wait if
  // the match is not specific enough.
  bool wait_for(const std::function<bool(const Event&)>& match,
                std::chrono::milliseconds limit = kLimit) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, limit,
                             [&] { return std::any_of(events_.begin(), events_.end(), match); });
  }
  // Takes the lock because another thread may be appending at the same moment.
  std::size_t size() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// Skips the test where the mock cannot run and offers the two steps that the look-up test and the
// device fixture share: starting a mock and asking a central for its first adapter.
class BluezCentralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MockBluez::available()) GTEST_SKIP() << "python3-dbusmock or dbus-daemon missing";
  }

  // A mock that did not come up is recorded as a failure but still returned, so the pointer itself
  // is never null.
  std::unique_ptr<MockBluez> start(MockBluez::Options options = {}) {
    auto mock = std::make_unique<MockBluez>(options);
    EXPECT_TRUE(mock->ready());
    return mock;
  }

  static std::optional<Result<std::shared_ptr<BleAdapter>, BleFailure>> first_adapter(
      BluezCentral& central) {
    return wait<std::shared_ptr<BleAdapter>>(
        [&](auto done) { central.first_adapter(std::move(done)); });
  }
};

// Every row gets its own bus and central, so a refusal or a missing name in one row cannot affect
// the next.
TEST_F(BluezCentralTest, AdapterLookUpMapsAbsenceAndRefusal) {
  struct Row {
    const char* name;
    MockBluez::Options options;
    bool add_adapter;
    std::optional<BleFailure> failure;  // nothing: an adapter
  };
  // The options are start_mock, then deny_bluez. In the first row the bus runs but nobody owns
  // org.bluez; in the second the mock owns the name but has no adapter. The third row does start
  // the mock, so its refusal comes from the bus policy and not from a missing service.
  const Row rows[] = {
      {"no daemon", {false, false}, false, BleFailure::unsupported},
      {"no adapter", {true, false}, false, BleFailure::unsupported},
      {"access refused", {true, true}, false, BleFailure::unauthorized},
      {"adapter", {true, false}, true, std::nullopt},
  };
  for (const auto& r : rows) {
    auto mock = start(r.options);
    if (r.add_adapter) mock->mock("AddGattAdapter", g_variant_new("(ss)", "hci0", "sim"));
    BluezCentral central(mock->address());
    auto answer = first_adapter(central);
    ASSERT_TRUE(answer) << r.name;
    if (r.failure) {
      ASSERT_FALSE(answer->ok()) << r.name;
      EXPECT_EQ(answer->error(), *r.failure) << r.name;
    } else {
      ASSERT_TRUE(answer->ok()) << r.name;
      EXPECT_NE(answer->value(), nullptr);
    }
  }
  // Here there is no bus at all, as nothing listens at this path. The result must be the same as
  // for a bus without BlueZ.
  BluezCentral nowhere(std::string("unix:path=/nonexistent/velandro-bus"));
  auto answer = first_adapter(nowhere);
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error(), BleFailure::unsupported);
}

// Adds a mock with one adapter and an attached event collector, so that a test starts with a
// working radio and no devices. Tests add the trainer themselves, after the collector is
// listening.
class BluezWithDevice : public BluezCentralTest {
 protected:
  void SetUp() override {
    BluezCentralTest::SetUp();
    // GTEST_SKIP in the base SetUp returns only from that function, so without this check the
    // setup would go on without a usable mock.
    if (IsSkipped()) return;
    mock_ = start();
    adapter_path_ = mock_->mock("AddGattAdapter", g_variant_new("(ss)", "hci0", "sim"));
    central_ = std::make_unique<BluezCentral>(mock_->address());
    auto answer = first_adapter(*central_);
    ASSERT_TRUE(answer && answer->ok());
    adapter_ = answer->value();
    // The stream is opened before a test adds a device, so the device's appearance is seen as an
    // event.
    events_stream_ = value_of<std::shared_ptr<BleEventStream>>(
        [&](auto done) { adapter_->open_events(std::move(done)); });
    ASSERT_TRUE(events_stream_);
    events_.attach(*events_stream_);
  }

  // The order matters: the stream stops first so that nothing more is delivered to events_, then
  // the adapter and its central go, and the mock with its bus goes last. This also runs after a
  // skipped or failed SetUp, when events_stream_ may be null.
  void TearDown() override {
    if (events_stream_) events_stream_->stop();
    adapter_.reset();
    central_.reset();
    mock_.reset();
  }

  // Returns the object path of the new device, which later mock calls such as Advertise and
  // DropLink take as their argument.
  std::string add_trainer() {
    return mock_->mock("AddGattDevice",
                       g_variant_new("(ssss)", "hci0", kTrainerAddress, "Trainer", "trainer"));
  }

  // Returns null when the adapter does not list the trainer's address.
  std::shared_ptr<BlePeripheral> known_trainer() {
    auto known =
        value_of<BlePeripherals>([&](auto done) { adapter_->known_peripherals(std::move(done)); });
    for (auto& p : known)
      if (p->address() == kTrainer) return p;
    return nullptr;
  }

  // Adds the trainer, so a test calls this once and does not call add_trainer itself. Null means
  // that the trainer was not listed; a failed connect or discovery is recorded as a test failure,
  // but the peripheral is still returned.
  std::shared_ptr<BlePeripheral> connected_trainer() {
    add_trainer();
    auto p = known_trainer();
    if (!p) return nullptr;
    auto connected = wait<Unit>([&](auto done) { p->connect(std::move(done)); });
    EXPECT_TRUE(connected && connected->ok());
    auto discovered = wait<Unit>([&](auto done) { p->discover(std::move(done)); });
    EXPECT_TRUE(discovered && discovered->ok());
    return p;
  }

  std::unique_ptr<MockBluez> mock_;
  std::string adapter_path_;
  std::unique_ptr<BluezCentral> central_;
  std::shared_ptr<BleAdapter> adapter_;
  std::shared_ptr<BleEventStream> events_stream_;
  Collector<BleAdapterEvent> events_;
};

// The power state is checked along both paths: asked for with state(), before and after the
// change, and delivered as an event without asking.
TEST_F(BluezWithDevice, PowerIsTheAdapterStateAndItsChangesAreEvents) {
  EXPECT_EQ(value_of<BleAdapterPower>([&](auto d) { adapter_->state(std::move(d)); }),
            BleAdapterPower::powered_on);
  mock_->mock("SetPowered", g_variant_new("(sb)", adapter_path_.c_str(), FALSE));
  EXPECT_EQ(value_of<BleAdapterPower>([&](auto d) { adapter_->state(std::move(d)); }),
            BleAdapterPower::powered_off);
  EXPECT_TRUE(events_.wait_for([](const BleAdapterEvent& e) {
    return e.kind == BleAdapterEvent::Kind::state && e.state == BleAdapterPower::powered_off;
  }));
}

TEST_F(BluezWithDevice, ScansWithAnLowEnergyFilterAndStopsQuietly) {
  auto started = wait<Unit>([&](auto d) {
    adapter_->start_scan({ble_uuid16(0x1826), ble_uuid16(0x180D)}, std::move(d));
  });
  ASSERT_TRUE(started && started->ok());
  // The checks below search the printed arguments as plain text, so spelling and case count:
  // 0x180D has to appear as "0000180d-..." in lower case. One recorded call also shows that the
  // filter was set once for this scan.
  auto filters = mock_->calls(adapter_path_, "SetDiscoveryFilter");
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_NE(filters[0].find("'UUIDs': <['00001826-0000-1000-8000-00805f9b34fb', "
                            "'0000180d-0000-1000-8000-00805f9b34fb']>"),
            std::string::npos)
      << filters[0];
  EXPECT_NE(filters[0].find("'Transport': <'le'>"), std::string::npos) << filters[0];
  EXPECT_NE(filters[0].find("'DuplicateData': <true>"), std::string::npos) << filters[0];
  EXPECT_EQ(mock_->calls(adapter_path_, "StartDiscovery").size(), 1u);
  for (int i = 0; i < 2; ++i) {  // the second stop finds no discovery running: still a success
    auto stopped = wait<Unit>([&](auto d) { adapter_->stop_scan(std::move(d)); });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->ok()) << i;
  }
  // With a fault set, the stop is reported as a failure, so the success of the second stop above
  // does not come from ignoring every error.
  mock_->mock("SetFault", g_variant_new("(ss)", "StopDiscovery", "fail"));
  auto failed = wait<Unit>([&](auto d) { adapter_->stop_scan(std::move(d)); });
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok());
  mock_->mock("SetFault", g_variant_new("(ss)", "StartDiscovery", "fail"));
  auto refused =
      wait<Unit>([&](auto d) { adapter_->start_scan({ble_uuid16(0x1826)}, std::move(d)); });
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok());
}

// Follows one device from its first appearance through an advertisement and a connection to a
// dropped link, and compares the events with what the peripheral answers when asked.
TEST_F(BluezWithDevice, DevicesAdvertisementsAndDropsBecomeEvents) {
  std::string device = add_trainer();
  // Builds a matcher for one kind of event from the trainer; events of other kinds or from other
  // addresses do not match.
  auto is = [](BleAdapterEvent::Kind kind) {
    return [kind](const BleAdapterEvent& e) { return e.kind == kind && e.address == kTrainer; };
  };
  EXPECT_TRUE(events_.wait_for(is(BleAdapterEvent::Kind::discovered)));
  // g_variant_new takes over the builder's contents through the "as" format below, so the builder
  // needs no clearing.
  GVariantBuilder uuids;
  g_variant_builder_init(&uuids, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uuids, "s", "00001826-0000-1000-8000-00805f9b34fb");
  // The tab in the name must come through unchanged; the same text is expected from both look-ups
  // below.
  mock_->mock("Advertise", g_variant_new("(ssas)", device.c_str(), "KICK\tTrainer", &uuids));
  EXPECT_TRUE(events_.wait_for(is(BleAdapterEvent::Kind::updated)));
  auto p = known_trainer();
  ASSERT_TRUE(p);
  auto ad = value_of<BleAdvertisement>([&](auto d) { p->advertisement(std::move(d)); });
  EXPECT_EQ(ad.local_name, "KICK\tTrainer");
  EXPECT_EQ(ad.service_uuids, std::vector<Uuid>{ble_uuid16(0x1826)});
  // By address, as the event task asks.
  auto by_address = value_of<std::shared_ptr<BlePeripheral>>(
      [&](auto d) { adapter_->peripheral(kTrainer, std::move(d)); });
  ASSERT_TRUE(by_address);
  EXPECT_EQ(value_of<BleAdvertisement>([&](auto d) {
              by_address->advertisement(std::move(d));
            }).local_name,
            "KICK\tTrainer");
  // Checks only that an answer came. Whether the link is up is asked on the next line.
  ASSERT_TRUE(wait<Unit>([&](auto d) { p->connect(std::move(d)); }));
  EXPECT_TRUE(value_of<bool>([&](auto d) { p->is_connected(std::move(d)); }));
  mock_->mock("DropLink", g_variant_new("(s)", device.c_str()));
  // Waiting for the event first makes sure that the question below is asked after the central has
  // seen the drop.
  EXPECT_TRUE(events_.wait_for(is(BleAdapterEvent::Kind::disconnected)));
  EXPECT_FALSE(value_of<bool>([&](auto d) { p->is_connected(std::move(d)); }));
}

TEST_F(BluezWithDevice, DiscoverWaitsForResolvedServicesAndListsTheGattTree) {
  auto p = connected_trainer();
  ASSERT_TRUE(p);
  struct Expected {
    std::uint16_t service, uuid;
    bool read, write, notify, indicate;
  };
  // The columns are service, characteristic, read, write, notify and indicate. Rows are compared
  // by position, so they must follow the order in which characteristics() lists the tree. The size
  // is asserted first because the loop uses the index of a found entry to read this array.
  const Expected expected[] = {
      {0x1826, 0x2ACC, true, false, false, false}, {0x1826, 0x2AD8, true, false, false, false},
      {0x1826, 0x2AD2, false, false, true, false}, {0x1826, 0x2ADA, false, false, true, false},
      {0x1826, 0x2AD9, false, true, false, true},  {0x180F, 0x2A19, true, false, true, false}};
  auto found = p->characteristics();
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].service, ble_uuid16(expected[i].service)) << i;
    EXPECT_EQ(found[i].uuid, ble_uuid16(expected[i].uuid)) << i;
    EXPECT_EQ(found[i].read, expected[i].read) << i;
    EXPECT_EQ(found[i].write, expected[i].write) << i;
    EXPECT_EQ(found[i].notify, expected[i].notify) << i;
    EXPECT_EQ(found[i].indicate, expected[i].indicate) << i;
  }
  // Already resolved: a second discovery answers at once.
  auto again = wait<Unit>([&](auto d) { p->discover(std::move(d)); });
  EXPECT_TRUE(again && again->ok());
}

TEST_F(BluezWithDevice, ReadsWritesSubscriptionsAndNotifications) {
  auto p = connected_trainer();
  ASSERT_TRUE(p);
  // Returns a copy, and a default-constructed characteristic when the UUID is not in the tree.
  auto find = [&](std::uint16_t uuid) {
    for (const auto& c : p->characteristics())
      if (c.uuid == ble_uuid16(uuid)) return c;
    return BleCharacteristic{};
  };
  const std::string device = adapter_path_ + "/dev_C0_FF_EE_00_00_01";
  EXPECT_EQ(value_of<BleBytes>([&](auto d) { p->read(find(0x2ACC), std::move(d)); }),
            (BleBytes{0x02, 0x40, 0, 0, 0x08, 0x20, 0, 0}));

  // The stream is opened and the collector attached before subscribing, so a value sent right
  // after the subscription is not missed.
  auto stream = value_of<std::shared_ptr<BleNotificationStream>>(
      [&](auto d) { p->open_notifications(std::move(d)); });
  ASSERT_TRUE(stream);
  Collector<BleNotification> values;
  values.attach(*stream);
  // 0x2AD2 notifies and 0x2AD9 indicates, as the discovery test shows. Both kinds are switched on
  // through StartNotify, which is checked for each object path below.
  for (std::uint16_t uuid : {0x2AD2, 0x2AD9}) {
    auto subscribed = wait<Unit>([&](auto d) { p->subscribe(find(uuid), std::move(d)); });
    EXPECT_TRUE(subscribed && subscribed->ok());
  }
  EXPECT_EQ(mock_->calls(device + "/service0010/char0013", "StartNotify").size(), 1u);
  EXPECT_EQ(mock_->calls(device + "/service0010/char0015", "StartNotify").size(), 1u);

  auto written = wait<Unit>([&](auto d) { p->write(find(0x2AD9), {5, 200, 0}, std::move(d)); });
  EXPECT_TRUE(written && written->ok());
  auto writes = mock_->calls(device + "/service0010/char0015", "WriteValue");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_NE(writes[0].find("[5, 200, 0]"), std::string::npos) << writes[0];
  EXPECT_NE(writes[0].find("'type': <'request'>"), std::string::npos) << writes[0];
  // The mock's indication repeats the first byte written in its middle: writing 5, 200, 0 gives
  // 0x80, 0x05, 0x01.
  EXPECT_TRUE(values.wait_for([](const BleNotification& n) {
    return n.characteristic == ble_uuid16(0x2AD9) && n.service == ble_uuid16(0x1826) &&
           n.value == BleBytes{0x80, 0x05, 0x01};
  }));

  // Four elements of one byte each. The new variant has a floating reference that "@ay" takes
  // over, so it is not released here.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "\x44\x00\x10\x27", 4, 1);
  mock_->mock("Notify", g_variant_new("(s@ay)", (device + "/service0010/char0013").c_str(), bytes));
  EXPECT_TRUE(values.wait_for([](const BleNotification& n) {
    return n.characteristic == ble_uuid16(0x2AD2) && n.value == BleBytes{0x44, 0x00, 0x10, 0x27};
  }));
  // After stop no more deliveries.
  stream->stop();
  // Counted after stop() so that values delivered before it do not disturb the comparison.
  std::size_t seen = values.size();
  GVariant* more = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "\x44\x00", 2, 1);
  mock_->mock("Notify", g_variant_new("(s@ay)", (device + "/service0010/char0013").c_str(), more));
  // That nothing arrives can only be checked by giving a delivery some time to show up.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(values.size(), seen);
}

// Three ways for a call to go wrong: an error reply from the daemon, a characteristic that does
// not exist, and no reply at all. The first two must still be answered, with a failure.
TEST_F(BluezWithDevice, ErrorRepliesAndSilenceAreFailures) {
  auto p = connected_trainer();
  ASSERT_TRUE(p);
  BleCharacteristic battery;
  for (const auto& c : p->characteristics())
    if (c.uuid == ble_uuid16(0x2A19)) battery = c;
  for (const char* method : {"ReadValue", "Disconnect"}) {
    mock_->mock("SetFault", g_variant_new("(ss)", method, "fail"));
  }
  auto read = wait<BleBytes>([&](auto d) { p->read(battery, std::move(d)); });
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->ok());
  auto dropped = wait<Unit>([&](auto d) { p->disconnect(std::move(d)); });
  ASSERT_TRUE(dropped);
  EXPECT_FALSE(dropped->ok());
  // A characteristic the device does not have never reaches the bus.
  BleCharacteristic missing{ble_uuid16(0x1818), ble_uuid16(0x2A63)};
  auto absent = wait<BleBytes>([&](auto d) { p->read(missing, std::move(d)); });
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->ok());
  // A daemon that stops answering: no answer within the bound.
  kill(mock_->mock_pid(), SIGSTOP);
  // The signal takes effect asynchronously; the call goes out only once the daemon is stopped.
  ASSERT_TRUE(stopped_soon(mock_->mock_pid()));
  // The short limit applies here because silence is the expected result. The callback may still
  // run later, which is why wait() shares its state with it.
  auto silent = wait<bool>([&](auto d) { p->is_connected(std::move(d)); }, 300ms);
  // The daemon is resumed before the check, so it runs again by the time the fixture is torn down.
  kill(mock_->mock_pid(), SIGCONT);
  EXPECT_FALSE(silent.has_value());
}

}  // namespace
}  // namespace velandro::testing
