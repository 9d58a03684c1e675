// Trainer command latency through the host: a ble_operation write from the dispatcher to the
// central, and a control-point indication from the central to its "value" message on the
// channel, beside the bare cost of one channel message. The bridge's own overhead must stay
// under 1 ms at p99 (a connection interval is 7.5 ms at best).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "ble/ble_device_id.hpp"
#include "ble/ble_session.hpp"
#include "command/dispatcher.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "platform/ble_sink_slot.hpp"

namespace velandro {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Each round adds one sample to each of the four lists in run(), so this is also the number of
// samples behind every printed figure.
constexpr int kRounds = 2000;
const BleAddress kTrainer{{0xC0, 0xFF, 0xEE, 0x00, 0x00, 0x01}};

// Marks when each message arrived.
class TimedChannels final : public ChannelPort {
 public:
  // The clock is read before the lock is taken, so a wait for the mutex does not count as delivery
  // time. Just the newest arrival is kept, so run() has to read last() before it causes the next
  // message.
  bool send(std::uint64_t, const Json&) override {
    auto now = Clock::now();
    std::lock_guard<std::mutex> hold(mutex_);
    last_ = now;
    return true;
  }
  Clock::time_point last() {
    std::lock_guard<std::mutex> hold(mutex_);
    return last_;
  }

 private:
  std::mutex mutex_;
  Clock::time_point last_;
};

// Turns the dispatcher's callback answer into a blocking wait. One object serves one command:
// answer_ is never cleared, so a second command on the same object could be handed the first one's
// answer.
class WaitReply final : public ReplyPort {
 public:
  void answer(Answer a) override {
    std::lock_guard<std::mutex> hold(mutex_);
    answer_ = std::move(a);
    done_.notify_all();
  }
  Answer wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate also covers an answer that came before the wait began; a plain wait would miss
    // that notification and block for good.
    done_.wait(hold, [&] { return answer_.has_value(); });
    return *answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Answer> answer_;
};

// A radio that answers at once and notes when a write reached it.
class InstantPeripheral final : public BlePeripheral {
 public:
  BleAddress address() const override { return kTrainer; }
  void advertisement(BleCallback<BleAdvertisement> done) override { done(BleAdvertisement{}); }
  // Like the other methods here, this runs its callback before returning, on the caller's thread,
  // so no radio delay enters the figures.
  void connect(BleCallback<Unit> done) override { done(Unit{}); }
  void is_connected(BleCallback<bool> done) override { done(true); }
  void disconnect(BleCallback<Unit> done) override { done(Unit{}); }
  void discover(BleCallback<Unit> done) override { done(Unit{}); }
  std::vector<BleCharacteristic> characteristics() override {
    // The one characteristic on offer. The write request and the delivered indication in run() use
    // the same two UUIDs, so a change here has to be made there too.
    return {{ble_uuid16(0x1826), ble_uuid16(0x2AD9), false, true, false, true}};
  }
  void open_notifications(BleCallback<std::shared_ptr<BleNotificationStream>> done) override {
    done(std::shared_ptr<BleNotificationStream>(stream));
  }
  void subscribe(const BleCharacteristic&, BleCallback<Unit> done) override { done(Unit{}); }
  void read(const BleCharacteristic&, BleCallback<BleBytes> done) override { done(BleBytes{}); }
  void write(const BleCharacteristic&, BleBytes, BleCallback<Unit> done) override {
    // Stamped before done() runs, so the answer's way back is left out of the time to the radio.
    written_at.store(Clock::now().time_since_epoch().count());
    done(Unit{});
  }

  // Public because run() pushes indications in through the same slot that open_notifications()
  // hands out.
  std::shared_ptr<BleSinkSlot<BleNotification>> stream =
      std::make_shared<BleSinkSlot<BleNotification>>();
  // Held as raw clock ticks so that it fits an atomic; run() can then read it whichever thread
  // write() is called on.
  std::atomic<Clock::rep> written_at{0};
};

class InstantAdapter final : public BleAdapter {
 public:
  explicit InstantAdapter(std::shared_ptr<InstantPeripheral> p) : peripheral_(std::move(p)) {}
  void state(BleCallback<BleAdapterPower> done) override { done(BleAdapterPower::powered_on); }
  void open_events(BleCallback<std::shared_ptr<BleEventStream>> done) override {
    // The slot is not kept, so the bench itself never delivers an adapter event.
    done(std::shared_ptr<BleEventStream>(std::make_shared<BleSinkSlot<BleAdapterEvent>>()));
  }
  void start_scan(std::vector<Uuid>, BleCallback<Unit> done) override { done(Unit{}); }
  void stop_scan(BleCallback<Unit> done) override { done(Unit{}); }
  void known_peripherals(BleCallback<BlePeripherals> done) override {
    done(BlePeripherals{peripheral_});
  }
  // The address is ignored: whatever is asked for, the answer is the single peripheral.
  void peripheral(BleAddress, BleCallback<std::shared_ptr<BlePeripheral>> done) override {
    done(std::shared_ptr<BlePeripheral>(peripheral_));
  }

 private:
  std::shared_ptr<InstantPeripheral> peripheral_;
};

class InstantCentral final : public BleCentral {
 public:
  explicit InstantCentral(std::shared_ptr<InstantPeripheral> p)
      : adapter_(std::make_shared<InstantAdapter>(std::move(p))) {}
  void first_adapter(BleCallback<std::shared_ptr<BleAdapter>> done) override {
    done(std::shared_ptr<BleAdapter>(adapter_));
  }

 private:
  std::shared_ptr<InstantAdapter> adapter_;
};

struct Figures {
  double median_us, p99_us;
};

// Sorts its own copy, so the caller's list keeps its order. With 2000 samples the median is index
// 1000 and p99 is index 1980, which leaves 19 slower samples above it. The list must not be empty.
Figures figures(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// Converts to a floating-point count, so parts of a microsecond survive: 1500 ns becomes 1.5.
double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

int run() {
  auto peripheral = std::make_shared<InstantPeripheral>();
  InstantCentral central(peripheral);
  Runtime runtime;
  BleBridge bridge;
  HostApp app;
  // The app is given the addresses of these locals, so they have to stay alive for as long as
  // commands can run.
  app.runtime = &runtime;
  app.ble_central = &central;
  app.ble = &bridge;
  Dispatcher dispatcher(command_table(), app);
  auto channels = std::make_shared<TimedChannels>();
  const std::string owner = "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b";
  const std::string link = "11111111-1111-4111-8111-111111111111";
  const std::string id = device_id(kTrainer);

  // Sends one command and blocks until its answer, which keeps the setup steps below strictly in
  // order.
  auto call = [&](const std::string& name, Json args) {
    auto reply = std::make_shared<WaitReply>();
    dispatcher.dispatch(name, std::move(args), reply, channels);
    return reply->wait().envelope();
  };
  auto op = [&](Json request) {
    return call("ble_operation", {{"owner", owner}, {"request", std::move(request)}});
  };
  call("ble_open", {{"owner", owner}, {"events", {{"__channel", 1u}}}});
  op({{"op", "connect"}, {"id", id}, {"link", link}});
  if (op({{"op", "discover"}, {"id", id}, {"link", link}}).value("ok", false) != true) {
    std::fprintf(stderr, "setup failed\n");
    return 1;
  }

  // Owner and link have to be the ones used in the setup above. The request is built once, but
  // each round copies it into the arguments after the clock has started, so that copy is part of
  // the measured time.
  const Json write = {{"op", "write"},
                      {"id", id},
                      {"link", link},
                      {"service", ble_uuid16(0x1826).to_string()},
                      {"characteristic", ble_uuid16(0x2AD9).to_string()},
                      {"bytes", {5, 200, 0}}};
  std::vector<double> to_radio, round_trip, to_page, bare;
  for (int i = 0; i < kRounds; ++i) {
    auto reply = std::make_shared<WaitReply>();
    auto started = Clock::now();
    dispatcher.dispatch("ble_operation", {{"owner", owner}, {"request", write}}, reply, channels);
    reply->wait();
    auto answered = Clock::now();
    // Read after the answer has come. write() stores its stamp before it reports completion, so
    // the value belongs to this round and not to the one before.
    Clock::time_point reached{Clock::duration(peripheral->written_at.load())};
    to_radio.push_back(micros(reached - started));
    round_trip.push_back(micros(answered - started));

    started = Clock::now();
    peripheral->stream->deliver({ble_uuid16(0x1826), ble_uuid16(0x2AD9), {0x80, 0x05, 0x01}});
    // There is no wait here: the sample relies on the message having reached send() by the time
    // deliver() returns.
    to_page.push_back(micros(channels->last() - started));

    // Built before the clock restarts, so the baseline holds the cost of the send alone, with the
    // same three bytes as the indication.
    EventChannel direct(channels, 1);
    started = Clock::now();
    direct.send({{"kind", "value"}, {"bytes", {0x80, 0x05, 0x01}}});
    bare.push_back(micros(channels->last() - started));
  }
  op({{"op", "close"}});
  // Shut down while the bridge, the central and the dispatcher still exist, since they are locals
  // of this function.
  runtime.shutdown();

  auto print = [](const char* what, Figures f) {
    std::printf("%-44s median %8.1f us   p99 %8.1f us\n", what, f.median_us, f.p99_us);
  };
  Figures radio = figures(to_radio), answer = figures(round_trip), page = figures(to_page),
          channel = figures(bare);
  std::printf("%d round trips\n", kRounds);
  print("write: dispatcher -> central", radio);
  print("write: dispatcher -> answer", answer);
  print("indication: central -> value message", page);
  print("baseline: one bare channel message", channel);
  // The write is judged on its full time, the indication on what it adds to a bare message: 40 us
  // against a baseline of 15 us counts as 25 us. The time to the answer is printed but not judged.
  bool ok = radio.p99_us < 1000 && page.p99_us - channel.p99_us < 1000;
  std::printf("bridge overhead at p99 under 1 ms: %s\n", ok ? "yes" : "NO");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace velandro

int main() { return velandro::run(); }
