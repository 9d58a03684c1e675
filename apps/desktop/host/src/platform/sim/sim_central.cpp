/*
 * Simulates a Bluetooth radio and its devices behind the BleAdapter and BlePeripheral interfaces.
 * SimCentral owns a SimWorld, whose mutex guards the shared state and whose thread runs the
 * timers; adapters and peripherals hold it weakly. An operation goes through SimWorld::call, which
 * logs it, lets a gate hold it or a fault alter it, and then runs its action. Without gate or
 * delay the action runs on the caller's thread, so the callback may come before the method
 * returns. Events and notifications travel through sink slots, delivered after the mutex is
 * released.
 */
#include "platform/sim/sim_central.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <map>
#include <set>
#include <thread>

#include "platform/ble_sink_slot.hpp"

namespace velandro {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Fills the digits from the right, four bits at a time: 0x2AD9 gives '9', 'd', 'a', '2' and so
// "2ad9". Gates and faults for characteristic operations must spell their target this way, in
// lower case and with four digits.
std::string hex16(std::uint16_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[i] = kHex[v & 0xF];
  return s;
}

// The 16-bit form of a UUID on the Bluetooth base; 0 for any other.
std::uint16_t short_of(const Uuid& uuid) {
  Uuid base = ble_uuid16(0);
  // Bytes 2 and 3 carry the short form and may differ; another byte that differs puts the UUID off
  // the base.
  for (int i = 0; i < 16; ++i)
    if (i != 2 && i != 3 && uuid.bytes[i] != base.bytes[i]) return 0;
  // The high byte comes first: bytes 0x2A and 0x37 give 0x2A37.
  return static_cast<std::uint16_t>(uuid.bytes[2] << 8 | uuid.bytes[3]);
}

BleBytes text_bytes(std::string_view s) { return BleBytes(s.begin(), s.end()); }

// Builds the characteristic table for the device's kind. The flags stand in the order read, write,
// notify, indicate. Entries added without a value either have no readable content or, on a
// trainer, get it from the model in SimPeripheral::read.
std::vector<SimCharacteristicSpec> gatt_of(const SimDeviceSpec& spec) {
  std::vector<SimCharacteristicSpec> g;
  auto add = [&](std::uint16_t service, std::uint16_t uuid, bool read, bool write, bool notify,
                 bool indicate, BleBytes value = {}) {
    g.push_back({service, uuid, read, write, notify, indicate, std::move(value)});
  };
  if (spec.kind == SimDeviceKind::trainer) {
    add(0x1826, 0x2ACC, true, false, false, false);
    add(0x1826, 0x2AD8, true, false, false, false);
    add(0x1826, 0x2AD2, false, false, true, false);
    add(0x1826, 0x2ADA, false, false, true, false);
    // With control_point_indicate false this entry can neither notify nor indicate, so subscribing
    // to it fails while writes still work.
    add(0x1826, 0x2AD9, false, true, false, spec.control_point_indicate);
    add(0x180A, 0x2A29, true, false, false, false, text_bytes("Velandro Sim"));
    add(0x180A, 0x2A24, true, false, false, false, text_bytes("ST-1"));
    add(0x180A, 0x2A25, true, false, false, false, text_bytes("0001"));
    add(0x180A, 0x2A26, true, false, false, false, text_bytes("1.0.0"));
    add(0x180A, 0x2A27, true, false, false, false, text_bytes("A"));
    add(0x180F, 0x2A19, true, false, true, false, {87});
    add(0x1818, 0x2A63, false, false, true, false);  // cycling power, not on any list
  } else if (spec.kind == SimDeviceKind::heart_rate) {
    add(0x180D, 0x2A37, false, false, true, false);
    add(0x180F, 0x2A19, true, false, true, false, {64});
    add(0x180A, 0x2A29, true, false, false, false, text_bytes("Velandro Sim"));
  }
  // Extras come last, and SimWorld::characteristic takes the first match. An extra that repeats a
  // built-in pair is therefore listed but not used for reads or writes.
  for (const auto& extra : spec.extra) g.push_back(extra);
  return g;
}

}  // namespace

// Blocks the test until a call has reached the gate and answers false if the limit passes first.
// The predicate also covers a call that arrived before the wait began.
bool SimGate::wait_entered(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, limit, [&] { return entered_; });
}

bool SimGate::entered() {
  std::lock_guard<std::mutex> hold(mutex_);
  return entered_;
}

// Lets the held call continue on the thread that calls release. If no call has arrived yet,
// released_ stays set and hold lets the later one straight through. A second release finds resume_
// empty and does nothing more.
void SimGate::release() {
  std::function<void()> resume;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    released_ = true;
    resume = std::exchange(resume_, nullptr);
  }
  // Runs after the lock is dropped, because the resumed call executes arbitrary callbacks, and one
  // that queries this gate would deadlock on mutex_.
  if (resume) resume();
}

// Called by SimWorld::call in place of running the operation. It either parks the continuation for
// release or, when release came first, runs it at once on this thread.
void SimGate::hold(std::function<void()> resume) {
  bool run_now = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    entered_ = true;
    if (released_) {
      run_now = true;
    } else {
      resume_ = std::move(resume);
    }
    // Wakes wait_entered even when the gate is already released, since entered_ is set in both
    // cases.
    changed_.notify_all();
  }
  if (run_now && resume) resume();
}

class SimPeripheral;

// Every open notification stream of a device gets every notification.
using NotificationSlots = std::vector<std::shared_ptr<BleSinkSlot<BleNotification>>>;

// State of one simulated device, guarded by SimWorld::mutex_ once the radio thread runs. The
// trainer and heart-rate models are present only for devices of that kind, so code tests the
// optional instead of the kind.
struct SimDevice {
  SimDeviceSpec spec;
  std::vector<SimCharacteristicSpec> gatt;
  bool connected = false;
  // Makes the device show up in known_peripherals. It starts from spec.known and is also set when
  // the device first advertises.
  bool seen = false;
  // Decides between a discovered and an updated event. It is not cleared by a new scan, so a
  // device is reported as discovered once in the life of the world.
  bool announced = false;
  // Gates characteristics(), which stays empty until discover succeeds. Dropping the link does not
  // clear it.
  bool discovered = false;
  bool ever_connected = false;
  // Number of connects still to refuse. A positive count goes down with each refusal, zero
  // accepts, and a negative value refuses without end.
  int refuse_connects = 0;
  // Short UUIDs the client subscribed to. Dropping the link clears them, so a client must
  // subscribe again after it reconnects.
  std::set<std::uint16_t> subscribed;
  NotificationSlots notifications;
  std::optional<SimTrainerModel> trainer;
  std::optional<SimHeartRateModel> heart_rate;
  std::shared_ptr<SimPeripheral> handle;
  // Non-null while a telemetry loop exists, which keeps start_ticker from starting a second one.
  std::shared_ptr<boost::asio::steady_timer> ticker;
  int tick = 0;
};

// The shared state and clock behind the adapter and peripherals. It must be owned by a shared_ptr,
// since call and the timers use shared_from_this and weak_from_this.
class SimWorld : public std::enable_shared_from_this<SimWorld> {
 public:
  explicit SimWorld(SimScenario scenario)
      : work_(boost::asio::make_work_guard(io_)),
        scenario_(std::move(scenario)),
        power_(scenario_.power),
        faults_(scenario_.faults) {
    // Each model takes the next seed, so equal scenarios give equal seeds. With seed 7, a trainer
    // followed by a heart-rate strap get 7 and 8; a device of another kind uses none.
    std::uint32_t seed = scenario_.seed;
    for (const auto& spec : scenario_.devices) {
      SimDevice d;
      d.spec = spec;
      d.gatt = gatt_of(spec);
      d.seen = spec.known;
      if (spec.kind == SimDeviceKind::trainer) d.trainer.emplace(spec.trainer, seed++);
      if (spec.kind == SimDeviceKind::heart_rate) d.heart_rate.emplace(seed++);
      devices_.push_back(std::move(d));
    }
    // Started last, when the members and the device list are complete.
    thread_ = std::thread([this] { io_.run(); });
  }

  // Must run before the world is destroyed, because destroying a joinable std::thread ends the
  // process. stop() makes run() return without draining the queue, so pending timers do not fire.
  // It must not be called on the radio thread, which cannot join itself.
  void shutdown() {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // --- Call plumbing.

  // Logs the call, then runs `act` unless a gate holds it or a fault changes it.
  template <class T>
  void call(const std::string& name, const std::string& target, Json detail, BleCallback<T> done,
            std::function<void(BleCallback<T>)> act) {
    std::shared_ptr<SimGate> gate;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      log_.push_back({name, target, std::move(detail), Clock::now()});
      // The oldest matching gate wins and is removed, so a gate holds a single call. An empty gate
      // target matches any target; a named one must match exactly.
      for (auto it = gates_.begin(); it != gates_.end(); ++it) {
        if (it->first.first == name && (it->first.second.empty() || it->first.second == target)) {
          gate = it->second;
          gates_.erase(it);
          break;
        }
      }
    }
    // The held continuation owns the world through `self`, so it can still look up a fault when
    // the gate is released late.
    auto self = shared_from_this();
    auto run = [self, name, target, done = std::move(done), act = std::move(act)]() mutable {
      // The fault is looked up here and not at the time of the call, so one added while the call
      // waits at its gate still applies.
      auto fault = self->take_fault(name, target);
      if (!fault) return act(std::move(done));
      switch (fault->mode) {
        // The callback is dropped without an answer, which lets a test exercise the caller's own
        // timeout.
        case SimFaultMode::hang:
          return;
        case SimFaultMode::fail:
          return done(BleFailure::failed);
        case SimFaultMode::unauthorized:
          return done(BleFailure::unauthorized);
        case SimFaultMode::delay:
          // The action runs later on the radio thread and checks the state as it is by then, not
          // as it was when the call was made.
          self->after(fault->delay_ms, [act, done]() mutable { act(std::move(done)); });
          return;
      }
    };
    if (gate) {
      gate->hold(std::move(run));
    } else {
      run();
    }
  }

  // Takes the first fault that matches the name and, unless its target is empty, the target. The
  // copy is made before a possible erase invalidates the iterator.
  std::optional<SimFault> take_fault(const std::string& name, const std::string& target) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (it->call != name || (!it->target.empty() && it->target != target)) continue;
      SimFault f = *it;
      // A positive `times` counts uses: with 2, the first match leaves 1 and the second removes
      // the fault. Zero or less keeps it for good.
      if (it->times > 0 && --it->times == 0) faults_.erase(it);
      return f;
    }
    return std::nullopt;
  }

  // Runs work on the radio thread after ms milliseconds. The handler captures its own timer, since
  // destroying the timer at the end of this function would cancel the wait.
  void after(int ms, std::function<void()> work) {
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, std::chrono::milliseconds(ms));
    timer->async_wait([timer, work = std::move(work)](const boost::system::error_code& ec) {
      if (!ec) work();
    });
  }

  std::shared_ptr<SimGate> arm_gate(std::string name, std::string target) {
    auto gate = std::make_shared<SimGate>();
    std::lock_guard<std::mutex> hold(mutex_);
    gates_.push_back({{std::move(name), std::move(target)}, gate});
    return gate;
  }

  void add_fault(SimFault f) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_.push_back(std::move(f));
  }

  std::size_t call_count() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return log_.size();
  }

  // An empty name returns the whole log. The result is a copy, so later calls do not change it.
  std::vector<SimCall> calls(const std::string& name) const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<SimCall> out;
    for (const auto& c : log_)
      if (name.empty() || c.call == name) out.push_back(c);
    return out;
  }

  // --- Devices.

  SimDevice* find(const BleAddress& a) {
    for (auto& d : devices_)
      if (d.spec.address == a) return &d;
    return nullptr;
  }

  std::shared_ptr<BlePeripheral> handle_of(SimDevice& d);  // under mutex_

  // Service and UUID must both match, as the same characteristic may sit under two services. The
  // caller holds mutex_; the result is null when the device lacks the pair.
  const SimCharacteristicSpec* characteristic(SimDevice& d, const BleCharacteristic& c) {
    for (const auto& g : d.gatt)
      if (ble_uuid16(g.service) == c.service && ble_uuid16(g.uuid) == c.uuid) return &g;
    return nullptr;
  }

  // Hands a notification to the device's stream (outside the lock).
  void deliver(NotificationSlots slot, std::uint16_t service, std::uint16_t characteristic,
               BleBytes value) {
    for (auto& one : slot)
      one->deliver(BleNotification{ble_uuid16(service), ble_uuid16(characteristic), value});
  }

  // Copies the slot list under the lock and delivers from the copy, so a sink that calls back into
  // the world does not meet a held mutex.
  void emit(BleAdapterEvent event) {
    std::vector<std::shared_ptr<BleSinkSlot<BleAdapterEvent>>> slots;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      slots = event_slots_;
    }
    for (auto& slot : slots) slot->deliver(event);
  }

  // Powering off ends the scan and reports the new state first, followed by one disconnected event
  // for each linked device.
  void set_power(BleAdapterPower power) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      power_ = power;
      if (power != BleAdapterPower::powered_on) scanning_ = false;
    }
    BleAdapterEvent e;
    e.kind = BleAdapterEvent::Kind::state;
    e.state = power;
    emit(e);
    if (power != BleAdapterPower::powered_on) {
      // The addresses are collected first because drop_link takes mutex_ itself, which is not
      // recursive.
      std::vector<BleAddress> dropped;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto& d : devices_)
          if (d.connected) dropped.push_back(d.spec.address);
      }
      for (const auto& a : dropped) drop_link(a);
    }
  }

  // Ends a link and reports it. A device that is unknown or already disconnected causes no event,
  // so repeated drops are harmless.
  void drop_link(const BleAddress& address) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      SimDevice* d = find(address);
      if (!d || !d->connected) return;
      d->connected = false;
      d->subscribed.clear();
      // Cancelling makes the pending wait in schedule_tick finish with an error, and that handler
      // then clears the ticker so a later subscription can start a new loop.
      if (d->ticker) d->ticker->cancel();
    }
    BleAdapterEvent e;
    e.kind = BleAdapterEvent::Kind::disconnected;
    e.address = address;
    emit(e);
  }

  // Sends to the open streams without checking connection or subscription, so a test can inject a
  // notification in either state. An unknown address leaves the slot list empty and nothing is
  // sent.
  void notify(const BleAddress& a, std::uint16_t service, std::uint16_t uuid, BleBytes value) {
    NotificationSlots slot;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (SimDevice* d = find(a)) slot = d->notifications;
    }
    deliver(slot, service, uuid, std::move(value));
  }

  // Announces every device that a running scan can see by now.
  void advertise_round() {
    std::vector<BleAdapterEvent> events;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!scanning_) return;
      // Counted from the latest start_scan, so a new scan starts the appearance delays again.
      auto scanned =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - scan_started_);
      for (auto& d : devices_) {
        // A negative delay means the device never advertises, and a connected device is silent
        // too. With appears_after_ms 500, a round 400 ms into the scan skips the device and one at
        // 500 ms announces it.
        if (d.spec.appears_after_ms < 0 || d.connected) continue;
        if (scanned.count() < d.spec.appears_after_ms) continue;
        d.seen = true;
        BleAdapterEvent e;
        e.kind = d.announced ? BleAdapterEvent::Kind::updated : BleAdapterEvent::Kind::discovered;
        e.address = d.spec.address;
        d.announced = true;
        events.push_back(e);
      }
    }
    for (const auto& e : events) emit(e);
  }

  // Runs one round per interval by rescheduling itself, the first after a full interval. The weak
  // reference keeps a waiting timer from holding the world alive.
  void schedule_advertising(std::uint64_t generation) {
    after(scenario_.advertise_every_ms, [weak = weak_from_this(), generation] {
      auto self = weak.lock();
      if (!self) return;
      {
        std::lock_guard<std::mutex> hold(self->mutex_);
        // Stopping and restarting within one interval leaves the old timer pending. Its
        // generation, say 1 against the current 2, ends that loop, so two never advertise side by
        // side.
        if (!self->scanning_ || self->scan_generation_ != generation) return;
      }
      self->advertise_round();
      self->schedule_advertising(generation);
    });
  }

  // Periodic measurements of a connected device with subscriptions.
  void start_ticker(SimDevice& d) {  // under mutex_
    if (d.spec.telemetry_hz <= 0 || d.ticker) return;
    d.ticker = std::make_shared<boost::asio::steady_timer>(io_);
    // Posted instead of called directly, because the caller holds mutex_ and schedule_tick locks
    // it.
    boost::asio::post(io_, [weak = weak_from_this(), address = d.spec.address] {
      if (auto self = weak.lock()) self->schedule_tick(address);
    });
  }

  void schedule_tick(BleAddress address) {
    std::shared_ptr<boost::asio::steady_timer> timer;
    int hz = 1;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      SimDevice* d = find(address);
      if (!d || !d->ticker) return;
      timer = d->ticker;
      hz = d->spec.telemetry_hz;
    }
    // Integer division sets the period: 4 Hz gives 250 ms and 3 Hz gives 333 ms. The models are
    // told 1.0 / hz seconds instead.
    timer->expires_after(std::chrono::milliseconds(1000 / hz));
    timer->async_wait([weak = weak_from_this(), address, hz](const boost::system::error_code& ec) {
      auto self = weak.lock();
      if (!self || ec) {
        if (self) {
          std::lock_guard<std::mutex> hold(self->mutex_);
          // The wait was cancelled by drop_link. Clearing the ticker here is what allows
          // start_ticker to run again.
          if (SimDevice* d = self->find(address)) d->ticker.reset();
        }
        return;
      }
      self->tick(address, 1.0 / hz);
      self->schedule_tick(address);
    });
  }

  // Builds the measurements under the lock, since the models change as they produce them, and
  // delivers after it. A device that is no longer connected sends nothing.
  void tick(const BleAddress& address, double seconds) {
    NotificationSlots slot;
    std::vector<std::tuple<std::uint16_t, std::uint16_t, BleBytes>> out;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      SimDevice* d = find(address);
      if (!d || !d->connected) return;
      slot = d->notifications;
      if (d->trainer && d->subscribed.count(0x2AD2))
        out.emplace_back(0x1826, 0x2AD2, d->trainer->indoor_bike_data(seconds));
      if (d->heart_rate && d->subscribed.count(0x2A37)) {
        bool sixteen = d->spec.heart_rate_16bit;
        // Ties the heart rate to the simulated ride. The loop overwrites the value, so with
        // several trainers the last in the list counts, and with none the effort is 0.
        double effort = 0;
        for (auto& other : devices_)
          if (other.trainer) effort = other.trainer->power_watts();
        out.emplace_back(0x180D, 0x2A37, d->heart_rate->measurement(sixteen, effort));
      }
      ++d->tick;
    }
    for (auto& [service, uuid, value] : out) deliver(slot, service, uuid, std::move(value));
  }

  // Schedules the scenario's steps relative to a device's first connection. A step without a
  // device applies to each trainer; a named one must equal the address text.
  void start_timeline(const SimDevice& d) {  // under mutex_
    for (const auto& step : scenario_.timeline) {
      bool mine = step.device.empty() ? d.spec.kind == SimDeviceKind::trainer
                                      : step.device == ble_address_text(d.spec.address);
      if (!mine) continue;
      BleAddress address = d.spec.address;
      after(step.at_ms, [weak = weak_from_this(), step, address] {
        if (auto self = weak.lock()) self->run_step(step, address);
      });
    }
  }

  // Executes one scenario step. The link and power actions return first because they take mutex_
  // themselves. An action with no branch of its own sends step.bytes as a 0x2ADA notification.
  void run_step(const SimTimelineStep& step, const BleAddress& address) {
    if (step.action == "drop") return drop_link(address);
    if (step.action == "power-off") return set_power(BleAdapterPower::powered_off);
    if (step.action == "power-on") return set_power(BleAdapterPower::powered_on);
    NotificationSlots slot;
    BleBytes status = step.bytes;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      SimDevice* d = find(address);
      if (!d) return;
      if (step.action == "refuse-connects") {
        d->refuse_connects = step.count;
        return;
      }
      // The model loses control even when no one is subscribed; the check below only decides
      // whether the resulting status is sent.
      if (step.action == "lose-control" && d->trainer) status = d->trainer->lose_control();
      if (!d->connected || !d->subscribed.count(0x2ADA)) return;
      slot = d->notifications;
    }
    deliver(slot, 0x1826, 0x2ADA, status);
  }

  // The clock goes first so that it outlives every timer of the devices.
  boost::asio::io_context io_;
  // Keeps run() from returning while the queue is empty, for instance before the first timer is
  // set.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  mutable std::mutex mutex_;
  // Not modified after construction, which is why the timeline and the advertising interval are
  // read without a lock of their own. It must stay declared before power_ and faults_, which are
  // initialised from it.
  SimScenario scenario_;
  BleAdapterPower power_;
  bool scanning_ = false;
  std::uint64_t scan_generation_ = 0;
  Clock::time_point scan_started_;
  std::vector<SimDevice> devices_;
  std::vector<std::shared_ptr<BleSinkSlot<BleAdapterEvent>>> event_slots_;
  std::thread thread_;
  std::vector<SimFault> faults_;
  // Each entry pairs a call name and target with the gate that a test holds through arm_gate.
  std::vector<std::pair<std::pair<std::string, std::string>, std::shared_ptr<SimGate>>> gates_;
  std::vector<SimCall> log_;
};

namespace {

Json uuid_list(const std::vector<Uuid>& uuids) {
  Json out = Json::array();
  for (const auto& u : uuids) out.push_back(u.to_string());
  return out;
}

}  // namespace

// The client's handle to one device. It stores the address and looks the device up for each
// operation, so the connection state lives in the world and not here.
class SimPeripheral final : public BlePeripheral {
 public:
  SimPeripheral(std::weak_ptr<SimWorld> world, BleAddress address)
      : world_(std::move(world)), address_(address), target_(ble_address_text(address)) {}

  BleAddress address() const override { return address_; }

  void advertisement(BleCallback<BleAdvertisement> done) override {
    with_device<BleAdvertisement>(
        "advertisement", {}, std::move(done),
        [](SimWorld&, SimDevice& d) -> Result<BleAdvertisement, BleFailure> {
          BleAdvertisement a;
          a.local_name = d.spec.name;
          for (auto s : d.spec.advertised) a.service_uuids.push_back(ble_uuid16(s));
          return a;
        });
  }

  void connect(BleCallback<Unit> done) override {
    auto world = world_.lock();
    if (!world) return;
    // Refusals are decided before the connection delay and success after it, so a refused connect
    // answers without waiting connect_ms.
    world->call<Unit>("connect", target_, {}, std::move(done), [w = world_, a = address_](auto cb) {
      auto world = w.lock();
      if (!world) return;
      int delay = 0;
      {
        std::lock_guard<std::mutex> hold(world->mutex_);
        SimDevice* d = world->find(a);
        if (!d || world->power_ != BleAdapterPower::powered_on) return cb(BleFailure::failed);
        // With a count of 2, two connects fail and the third goes through.
        if (d->refuse_connects != 0) {
          if (d->refuse_connects > 0) --d->refuse_connects;
          return cb(BleFailure::failed);
        }
        delay = d->spec.connect_ms;
      }
      auto finish = [w, a, cb]() mutable {
        auto world = w.lock();
        if (!world) return;
        {
          std::lock_guard<std::mutex> hold(world->mutex_);
          SimDevice* d = world->find(a);
          if (!d) return cb(BleFailure::failed);
          d->connected = true;
          // Only the first connection starts the timeline; a reconnect does not replay it.
          if (!d->ever_connected) world->start_timeline(*d);
          d->ever_connected = true;
        }
        cb(Unit{});
      };
      if (delay > 0) {
        world->after(delay, std::move(finish));
      } else {
        finish();
      }
    });
  }

  void is_connected(BleCallback<bool> done) override {
    with_device<bool>(
        "is_connected", {}, std::move(done),
        [](SimWorld&, SimDevice& d) -> Result<bool, BleFailure> { return d.connected; });
  }

  // drop_link sends the disconnected event before the callback runs. A device that was not
  // connected still gets a successful answer, without an event.
  void disconnect(BleCallback<Unit> done) override {
    auto world = world_.lock();
    if (!world) return;
    world->call<Unit>("disconnect", target_, {}, std::move(done),
                      [w = world_, a = address_](auto cb) {
                        if (auto world = w.lock()) world->drop_link(a);
                        cb(Unit{});
                      });
  }

  void discover(BleCallback<Unit> done) override {
    with_device<Unit>("discover", {}, std::move(done),
                      [](SimWorld&, SimDevice& d) -> Result<Unit, BleFailure> {
                        if (!d.connected) return BleFailure::failed;
                        d.discovered = true;
                        return Unit{};
                      });
  }

  // Answers directly without SimWorld::call, so it is neither logged nor subject to gates and
  // faults.
  std::vector<BleCharacteristic> characteristics() override {
    auto world = world_.lock();
    if (!world) return {};
    std::lock_guard<std::mutex> hold(world->mutex_);
    SimDevice* d = world->find(address_);
    std::vector<BleCharacteristic> out;
    if (!d || !d->discovered) return out;
    for (const auto& g : d->gatt)
      out.push_back(
          {ble_uuid16(g.service), ble_uuid16(g.uuid), g.read, g.write, g.notify, g.indicate});
    return out;
  }

  void open_notifications(BleCallback<std::shared_ptr<BleNotificationStream>> done) override {
    with_device<std::shared_ptr<BleNotificationStream>>(
        "open_notifications", {}, std::move(done),
        [](SimWorld&, SimDevice& d) -> Result<std::shared_ptr<BleNotificationStream>, BleFailure> {
          // Stopped streams are pruned when a new one opens; this does not depend on the device
          // being connected.
          std::erase_if(d.notifications, [](const auto& s) { return s->stopped(); });
          auto slot = std::make_shared<BleSinkSlot<BleNotification>>();
          d.notifications.push_back(slot);
          // The slot is both ends at once: the client receives it as its stream, and the world
          // keeps it to deliver into.
          return std::shared_ptr<BleNotificationStream>(slot);
        });
  }

  void subscribe(const BleCharacteristic& c, BleCallback<Unit> done) override {
    std::uint16_t uuid = short_of(c.uuid);
    with_device<Unit>(
        "subscribe", {{"characteristic", c.uuid.to_string()}}, std::move(done),
        [c, uuid](SimWorld& w, SimDevice& d) -> Result<Unit, BleFailure> {
          if (!d.connected) return BleFailure::failed;
          auto g = w.characteristic(d, c);
          if (!g || !(g->notify || g->indicate)) return BleFailure::failed;
          d.subscribed.insert(uuid);
          // Safe to call here because with_device runs the action under mutex_, as start_ticker
          // requires.
          w.start_ticker(d);
          return Unit{};
        },
        hex16(uuid));
  }

  void read(const BleCharacteristic& c, BleCallback<BleBytes> done) override {
    std::uint16_t uuid = short_of(c.uuid);
    with_device<BleBytes>(
        "read", {{"characteristic", c.uuid.to_string()}}, std::move(done),
        [c, uuid](SimWorld& w, SimDevice& d) -> Result<BleBytes, BleFailure> {
          if (!d.connected) return BleFailure::failed;
          auto g = w.characteristic(d, c);
          if (!g || !g->read) return BleFailure::failed;
          // These two values come from the model, as their table entries hold no bytes.
          if (d.trainer && uuid == 0x2ACC) return d.trainer->feature();
          if (d.trainer && uuid == 0x2AD8) return d.trainer->power_range();
          return g->value;
        },
        hex16(uuid));
  }

  // Logs the bytes and answers the write. A write to 0x2AD9 on a trainer is passed to its model,
  // which may produce an indication and status notifications; other writable characteristics
  // accept the bytes without effect.
  void write(const BleCharacteristic& c, BleBytes bytes, BleCallback<Unit> done) override {
    auto world = world_.lock();
    if (!world) return;
    std::uint16_t uuid = short_of(c.uuid);
    world->call<Unit>(
        "write", hex16(uuid), {{"characteristic", c.uuid.to_string()}, {"bytes", bytes}},
        std::move(done), [w = world_, a = address_, c, uuid, bytes](auto cb) {
          auto world = w.lock();
          if (!world) return;
          std::optional<SimTrainerModel::ControlOutcome> outcome;
          NotificationSlots slot;
          bool indicate = false, statuses = false;
          {
            std::lock_guard<std::mutex> hold(world->mutex_);
            SimDevice* d = world->find(a);
            if (!d || !d->connected) return cb(BleFailure::failed);
            auto g = world->characteristic(*d, c);
            if (!g || !g->write) return cb(BleFailure::failed);
            if (d->trainer && uuid == 0x2AD9) outcome = d->trainer->control_point(bytes);
            // The streams and subscriptions are captured together with the model's change, so the
            // answer goes to those who were subscribed when the write took place.
            slot = d->notifications;
            indicate = d->subscribed.count(0x2AD9) > 0;
            statuses = d->subscribed.count(0x2ADA) > 0;
          }
          cb(Unit{});
          if (!outcome) return;
          // The answer comes back over the air after the write's response. The radio's clock
          // holds the answer only weakly: one still queued when the radio stops must not keep
          // the radio alive from inside its own queue.
          boost::asio::post(world->io_, [w, slot, outcome = *outcome, indicate, statuses] {
            auto world = w.lock();
            if (!world) return;
            // The indication goes out before the statuses, each only if its own characteristic was
            // subscribed.
            if (outcome.indication && indicate)
              world->deliver(slot, 0x1826, 0x2AD9, *outcome.indication);
            if (statuses)
              for (const auto& s : outcome.statuses) world->deliver(slot, 0x1826, 0x2ADA, s);
          });
        });
  }

 private:
  // Common path for operations on one device: it runs act under mutex_ and answers after releasing
  // it, so act must not call anything that locks the world. A device that cannot be found answers
  // failed. The log target is the device address unless the caller gives another, such as the
  // characteristic's hex form.
  template <class T>
  void with_device(const std::string& name, Json detail, BleCallback<T> done,
                   std::function<Result<T, BleFailure>(SimWorld&, SimDevice&)> act,
                   std::string target = "") {
    auto world = world_.lock();
    if (!world) return;
    if (target.empty()) target = target_;
    world->call<T>(name, target, std::move(detail), std::move(done),
                   [w = world_, a = address_, act = std::move(act)](BleCallback<T> cb) {
                     auto world = w.lock();
                     if (!world) return;
                     std::optional<Result<T, BleFailure>> answer;
                     {
                       std::lock_guard<std::mutex> hold(world->mutex_);
                       SimDevice* d = world->find(a);
                       if (d) answer.emplace(act(*world, *d));
                     }
                     if (!answer) return cb(BleFailure::failed);
                     cb(std::move(*answer));
                   });
  }

  // Weak because the device keeps this handle in the world; a strong reference would form a cycle.
  std::weak_ptr<SimWorld> world_;
  BleAddress address_;
  std::string target_;
};

// Creates the handle on first use and then reuses it, so lookups of the same device yield the same
// object. The caller holds mutex_.
std::shared_ptr<BlePeripheral> SimWorld::handle_of(SimDevice& d) {
  if (!d.handle) d.handle = std::make_shared<SimPeripheral>(weak_from_this(), d.spec.address);
  return d.handle;
}

// The radio as the client sees it. It keeps no state of its own, so several adapters over one
// world share power, scan and event streams.
class SimAdapter final : public BleAdapter {
 public:
  explicit SimAdapter(std::weak_ptr<SimWorld> world) : world_(std::move(world)) {}

  void state(BleCallback<BleAdapterPower> done) override {
    simple<BleAdapterPower>(
        "state", {}, std::move(done),
        [](SimWorld& w) -> Result<BleAdapterPower, BleFailure> { return w.power_; });
  }

  void open_events(BleCallback<std::shared_ptr<BleEventStream>> done) override {
    simple<std::shared_ptr<BleEventStream>>(
        "open_events", {}, std::move(done),
        [](SimWorld& w) -> Result<std::shared_ptr<BleEventStream>, BleFailure> {
          auto slot = std::make_shared<BleSinkSlot<BleAdapterEvent>>();
          std::erase_if(w.event_slots_, [](const auto& s) { return s->stopped(); });
          w.event_slots_.push_back(slot);
          return std::shared_ptr<BleEventStream>(slot);
        });
  }

  // The service list is only logged; advertise_round does not filter by it. Starting again during
  // a scan restarts the appearance delays and replaces the advertising loop.
  void start_scan(std::vector<Uuid> services, BleCallback<Unit> done) override {
    auto world = world_.lock();
    if (!world) return;
    world->call<Unit>("start_scan", "", {{"services", uuid_list(services)}}, std::move(done),
                      [w = world_](auto cb) {
                        auto world = w.lock();
                        if (!world) return;
                        std::uint64_t generation = 0;
                        {
                          std::lock_guard<std::mutex> hold(world->mutex_);
                          if (world->power_ != BleAdapterPower::powered_on)
                            return cb(BleFailure::failed);
                          world->scanning_ = true;
                          world->scan_started_ = Clock::now();
                          generation = ++world->scan_generation_;
                        }
                        // Answered before the first round is scheduled, so events caused by this
                        // scan's loop come after the successful start.
                        cb(Unit{});
                        world->schedule_advertising(generation);
                      });
  }

  void stop_scan(BleCallback<Unit> done) override {
    simple<Unit>("stop_scan", {}, std::move(done), [](SimWorld& w) -> Result<Unit, BleFailure> {
      // Only clears the flag; the advertising loop notices at its next timer and ends.
      w.scanning_ = false;
      return Unit{};
    });
  }

  void known_peripherals(BleCallback<BlePeripherals> done) override {
    simple<BlePeripherals>("known_peripherals", {}, std::move(done),
                           [](SimWorld& w) -> Result<BlePeripherals, BleFailure> {
                             BlePeripherals out;
                             for (auto& d : w.devices_)
                               if (d.seen) out.push_back(w.handle_of(d));
                             return out;
                           });
  }

  void peripheral(BleAddress address, BleCallback<std::shared_ptr<BlePeripheral>> done) override {
    simple<std::shared_ptr<BlePeripheral>>(
        "peripheral", {}, std::move(done),
        [address](SimWorld& w) -> Result<std::shared_ptr<BlePeripheral>, BleFailure> {
          SimDevice* d = w.find(address);
          if (!d) return BleFailure::failed;
          return w.handle_of(*d);
        },
        ble_address_text(address));
  }

 private:
  // The adapter's counterpart of with_device: act runs under mutex_ and the callback after it. An
  // empty target is passed on as it is, so only gates and faults without a target match such
  // calls.
  template <class T>
  void simple(const std::string& name, Json detail, BleCallback<T> done,
              std::function<Result<T, BleFailure>(SimWorld&)> act, std::string target = "") {
    auto world = world_.lock();
    if (!world) return;
    world->call<T>(name, target, std::move(detail), std::move(done),
                   [w = world_, act = std::move(act)](BleCallback<T> cb) {
                     auto world = w.lock();
                     if (!world) return;
                     std::optional<Result<T, BleFailure>> answer;
                     {
                       std::lock_guard<std::mutex> hold(world->mutex_);
                       answer.emplace(act(*world));
                     }
                     cb(std::move(*answer));
                   });
  }

  std::weak_ptr<SimWorld> world_;
};

SimCentral::SimCentral(SimScenario scenario)
    : world_(std::make_shared<SimWorld>(std::move(scenario))) {}

// Stops the radio's clock: no timer of the simulation fires afterwards.
SimCentral::~SimCentral() { world_->shutdown(); }

// An absent adapter answers unsupported, after the same logging, gates and faults as other calls.
// Each success makes a new SimAdapter over the same world.
void SimCentral::first_adapter(BleCallback<std::shared_ptr<BleAdapter>> done) {
  bool present = world_->scenario_.adapter_present;
  std::weak_ptr<SimWorld> weak = world_;
  world_->call<std::shared_ptr<BleAdapter>>(
      "first_adapter", "", {}, std::move(done), [weak, present](auto cb) {
        if (!present) return cb(BleFailure::unsupported);
        cb(std::shared_ptr<BleAdapter>(std::make_shared<SimAdapter>(weak)));
      });
}

std::shared_ptr<SimGate> SimCentral::arm_gate(std::string call, std::string target) {
  return world_->arm_gate(std::move(call), std::move(target));
}

void SimCentral::add_fault(SimFault fault) { world_->add_fault(std::move(fault)); }

std::vector<SimCall> SimCentral::calls(const std::string& call) const {
  return world_->calls(call);
}

std::size_t SimCentral::call_count() const { return world_->call_count(); }

void SimCentral::emit(BleAdapterEvent event) { world_->emit(event); }

void SimCentral::drop_link(const BleAddress& address) { world_->drop_link(address); }

void SimCentral::set_power(BleAdapterPower power) { world_->set_power(power); }

void SimCentral::notify(const BleAddress& address, std::uint16_t service,
                        std::uint16_t characteristic, BleBytes value) {
  world_->notify(address, service, characteristic, std::move(value));
}

// Runs a round at once on the caller's thread, beside the timed ones. It still needs a running
// scan and respects the appearance delays.
void SimCentral::advertise_now() { world_->advertise_round(); }

bool SimCentral::connected(const BleAddress& address) const {
  std::lock_guard<std::mutex> hold(world_->mutex_);
  SimDevice* d = world_->find(address);
  return d && d->connected;
}

bool SimCentral::scanning() const {
  std::lock_guard<std::mutex> hold(world_->mutex_);
  return world_->scanning_;
}

// Empty when the address is unknown or the device is no trainer; otherwise it passes on the
// trainer model's own answer.
std::optional<int> SimCentral::target_watts(const BleAddress& address) const {
  std::lock_guard<std::mutex> hold(world_->mutex_);
  SimDevice* d = world_->find(address);
  if (!d || !d->trainer) return std::nullopt;
  return d->trainer->target_watts();
}

}  // namespace velandro
