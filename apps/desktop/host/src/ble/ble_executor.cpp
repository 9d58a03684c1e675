#include "ble/ble_executor.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "ble/ble_allow_lists.hpp"
#include "ble/ble_bounded.hpp"
#include "ble/ble_device_id.hpp"
#include "ble/ble_tasks.hpp"
#include "ble/ble_teardown.hpp"

namespace velandro {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// The (id, link) entry still exists.
Status<> check_entry(BleOwnerSession& session, const std::string& id, const Uuid& link) {
  auto links = lock_links(session);
  if (!links) return links.error();
  auto it = (*links)->sessions.find(id);
  if (it == (*links)->sessions.end() || !(it->second.link == link)) return HostError::cancelled;
  return ok_status();
}

Result<std::shared_ptr<BlePeripheral>> find_link_peripheral(BleOwnerSession& session,
                                                            const std::string& id,
                                                            const Uuid& link) {
  auto links = lock_links(session);
  if (!links) return links.error();
  auto it = (*links)->sessions.find(id);
  if (it == (*links)->sessions.end() || !(it->second.link == link)) return HostError::cancelled;
  if (!it->second.peripheral) return HostError::ble;
  return it->second.peripheral;
}

Result<BleCharacteristic> find_characteristic(BlePeripheral& peripheral, const Uuid& service,
                                              const Uuid& characteristic) {
  for (const auto& c : peripheral.characteristics()) {
    if (c.service == service && c.uuid == characteristic) return c;
  }
  return HostError::ble;
}

Status<> reserve_link(BleLinks& links, const std::string& id, const Uuid& link) {
  if (!device_id_well_formed(id)) return HostError::invalid;
  if (links.sessions.count(id) != 0) return HostError::busy;
  if (links.sessions.size() >= kMaxBleLinks) return HostError::busy;
  links.sessions.emplace(id, BleLink{link, nullptr, nullptr, false, false});
  return ok_status();
}

Result<BlePeripherals> list_known(BleOwnerSession& session) {
  auto adapter = session.adapter;
  return bounded<BlePeripherals>(session.timeouts.known_peripherals,
                                 [&](auto done) { adapter->known_peripherals(std::move(done)); });
}

Status<> stop_scan(BleOwnerSession& session) {
  auto adapter = session.adapter;
  auto stopped = bounded<Unit>(session.timeouts.scan_stop,
                               [&](auto done) { adapter->stop_scan(std::move(done)); });
  if (!stopped) return stopped.error();
  return ok_status();
}

Result<Json> state(BleOwnerSession& session) {
  if (!session.adapter) return Json(session.adapter_word);
  auto adapter = session.adapter;
  auto power = bounded<BleAdapterPower>(session.timeouts.adapter_state,
                                        [&](auto done) { adapter->state(std::move(done)); });
  return Json(adapter_power_word(power ? *power : BleAdapterPower::unknown));
}

Result<Json> scan(BleOwnerSession& session, const ble_op::Scan& op) {
  if (!scan_allowed(op.service)) return HostError::invalid;
  std::lock_guard<std::mutex> operation(session.operation_lock);
  if (!session.adapter) return HostError::ble;
  bool replacing = false;
  {
    auto links = lock_links(session);
    if (!links) return links.error();
    replacing = std::exchange((*links)->scan.active, false);
  }
  if (replacing && !stop_scan(session)) return HostError::ble;
  {
    auto links = lock_links(session);
    if (!links) return links.error();
    (*links)->scan = ScanSlot{true, op.scan, op.service};
  }
  auto adapter = session.adapter;
  auto started = bounded<Unit>(session.timeouts.scan_start, [&](auto done) {
    adapter->start_scan({op.service}, std::move(done));
  });
  if (!started) {
    if (auto links = lock_links(session)) (*links)->scan.active = false;
    return HostError::ble;
  }
  return Json(nullptr);
}

Result<Json> stop_scan_op(BleOwnerSession& session, const ble_op::StopScan& op) {
  std::lock_guard<std::mutex> operation(session.operation_lock);
  {
    auto links = lock_links(session);
    if (!links) return links.error();
    ScanSlot& slot = (*links)->scan;
    if (!slot.active || !(slot.token == op.scan)) return Json(nullptr);
    slot.active = false;
  }
  if (!session.adapter) return HostError::ble;
  if (!stop_scan(session)) return HostError::ble;
  return Json(nullptr);
}

// Looks for the device while a scan runs, until it shows up or the whole wait ran out.
Result<std::shared_ptr<BlePeripheral>> wait_for_peripheral(BleOwnerSession& session,
                                                           const std::string& id,
                                                           const Uuid& link) {
  const auto deadline = Clock::now() + session.timeouts.unknown_device_wait;
  for (;;) {
    if (auto entry = check_entry(session, id, link); !entry) return entry.error();
    if (!session.adapter) return HostError::ble;
    auto known = list_known(session);
    if (!known) return known.error();
    if (auto found = find_peripheral(*known, id)) return found;
    if (Clock::now() + session.timeouts.unknown_device_poll > deadline) return HostError::ble;
    std::this_thread::sleep_for(session.timeouts.unknown_device_poll);
  }
}

Result<std::shared_ptr<BlePeripheral>> fallback_scan(BleOwnerSession& session,
                                                     const std::string& id, const Uuid& link) {
  std::lock_guard<std::mutex> operation(session.operation_lock);
  if (!session.adapter) return HostError::ble;
  {
    auto links = lock_links(session);
    if (!links) return links.error();
    if ((*links)->scan.active) return HostError::busy;
  }
  auto adapter = session.adapter;
  auto started = bounded<Unit>(session.timeouts.fallback_scan_start, [&](auto done) {
    adapter->start_scan({ble_uuid16(0x1826), ble_uuid16(0x180D)}, std::move(done));
  });
  Result<std::shared_ptr<BlePeripheral>> found =
      started ? wait_for_peripheral(session, id, link)
              : Result<std::shared_ptr<BlePeripheral>>(HostError::ble);
  (void)stop_scan(session);
  return found;
}

// A connect that fails after it stored its peripheral must not leave that peripheral
// connected with nothing left to release it: the entry may already be gone (a page
// disconnect, a drop report, close), so its own drop finds nothing to disconnect.
void release_orphan(BleOwnerSession& session, const std::string& id,
                    const std::shared_ptr<BlePeripheral>& stored) {
  if (auto links = session.links.lock()) {
    auto it = (*links)->sessions.find(id);
    if (it != (*links)->sessions.end() && it->second.peripheral) return;  // a newer link holds it
  }
  (void)bounded<Unit>(session.timeouts.disconnect,
                      [&](auto done) { stored->disconnect(std::move(done)); });
}

Result<Json> connect(BleOwnerSession& session, const ble_op::Connect& op) {
  {
    auto links = lock_links(session);
    if (!links) return links.error();
    if (auto reserved = reserve_link(**links, op.id, op.link); !reserved) return reserved.error();
  }
  std::shared_ptr<BlePeripheral> stored;
  auto fail = [&](HostError kind) -> Result<Json> {
    BleDropOutcome dropped = drop_link(session, op.id, op.link);
    if (stored && !dropped.disconnected) release_orphan(session, op.id, stored);
    return kind;
  };
  if (!session.adapter) return fail(HostError::ble);
  auto known = list_known(session);
  if (!known) return fail(known.error());
  std::shared_ptr<BlePeripheral> peripheral = find_peripheral(*known, op.id);
  if (!peripheral) {
    auto found = fallback_scan(session, op.id, op.link);
    if (!found) return fail(found.error());
    peripheral = *found;
  }
  // Each step under the link lock only decides; a failure is handled once the lock is
  // released, as dropping the link takes it again.
  auto store = [&]() -> Status<> {
    auto links = lock_links(session);
    if (!links) return links.error();
    auto it = (*links)->sessions.find(op.id);
    if (it == (*links)->sessions.end() || !(it->second.link == op.link))
      return HostError::cancelled;
    it->second.peripheral = peripheral;
    stored = peripheral;
    return ok_status();
  };
  if (auto kept = store(); !kept) return fail(kept.error());
  auto connected = bounded<Unit>(session.timeouts.connect,
                                 [&](auto done) { peripheral->connect(std::move(done)); });
  if (!connected) return fail(connected.error());
  // A disconnect report that came in while connecting may be a late one about an earlier
  // connection of the device, so only the device's own answer decides. Answers whether a
  // report came in since the last look; marks the link connected otherwise.
  auto reported_drop = [&]() -> Result<bool> {
    auto links = lock_links(session);
    if (!links) return links.error();
    auto it = (*links)->sessions.find(op.id);
    if (it == (*links)->sessions.end() || !(it->second.link == op.link))
      return HostError::cancelled;
    if (std::exchange(it->second.drop_reported, false)) return true;
    it->second.connected = true;
    return false;
  };
  for (;;) {
    auto reported = reported_drop();
    if (!reported) return fail(reported.error());
    if (!*reported) return Json(nullptr);
    auto still = bounded<bool>(session.timeouts.connection_check,
                               [&](auto done) { peripheral->is_connected(std::move(done)); });
    if (!still || !*still) return fail(HostError::ble);
  }
}

Result<Json> disconnect(BleOwnerSession& session, const ble_op::Disconnect& op) {
  auto dropped = drop_ble_session(session, op.id, op.link);
  if (!dropped) return dropped.error();
  return Json(nullptr);
}

Result<Json> discover(BleOwnerSession& session, const ble_op::Discover& op) {
  auto found = find_link_peripheral(session, op.id, op.link);
  if (!found) return found.error();
  auto peripheral = *found;
  auto discovered = bounded<Unit>(session.timeouts.discover,
                                  [&](auto done) { peripheral->discover(std::move(done)); });
  if (!discovered) return discovered.error();
  auto stream = bounded<std::shared_ptr<BleNotificationStream>>(
      session.timeouts.notification_stream,
      [&](auto done) { peripheral->open_notifications(std::move(done)); });
  if (!stream || !*stream) return HostError::ble;
  {
    auto links = lock_links(session);
    if (!links) return links.error();
    auto it = (*links)->sessions.find(op.id);
    if (it == (*links)->sessions.end() || !(it->second.link == op.link))
      return HostError::cancelled;
    if (it->second.notification_task) return HostError::busy;
    auto task = std::make_shared<BleNotificationTask>(*stream, op.id, op.link, session.events);
    task->start();
    it->second.notification_task = std::move(task);
  }
  Json subscribed = Json::array();
  for (const auto& c : peripheral->characteristics()) {
    if (auto entry = check_entry(session, op.id, op.link); !entry) return entry.error();
    if (!subscribe_allowed(c.service, c.uuid, c.indicate)) continue;
    auto done = bounded<Unit>(session.timeouts.subscribe,
                              [&](auto cb) { peripheral->subscribe(c, std::move(cb)); });
    if (done) subscribed.push_back(c.uuid.to_string());
  }
  if (auto entry = check_entry(session, op.id, op.link); !entry) return entry.error();
  return subscribed;
}

Result<Json> read(BleOwnerSession& session, const ble_op::Read& op) {
  if (!read_allowed(op.service, op.characteristic)) return HostError::invalid;
  auto found = find_link_peripheral(session, op.id, op.link);
  if (!found) return found.error();
  auto peripheral = *found;
  auto characteristic = find_characteristic(*peripheral, op.service, op.characteristic);
  if (!characteristic) return characteristic.error();
  auto value = bounded<BleBytes>(session.timeouts.read, [&](auto done) {
    peripheral->read(*characteristic, std::move(done));
  });
  if (!value) return value.error();
  if (auto entry = check_entry(session, op.id, op.link); !entry) return entry.error();
  return Json(*value);
}

Result<Json> write(BleOwnerSession& session, const ble_op::Write& op) {
  if (!write_allowed(op.service, op.characteristic, op.bytes)) return HostError::invalid;
  auto found = find_link_peripheral(session, op.id, op.link);
  if (!found) return found.error();
  auto peripheral = *found;
  auto characteristic = find_characteristic(*peripheral, op.service, op.characteristic);
  if (!characteristic) return characteristic.error();
  auto written = bounded<Unit>(session.timeouts.write, [&](auto done) {
    peripheral->write(*characteristic, op.bytes, std::move(done));
  });
  if (!written) return written.error();
  if (auto entry = check_entry(session, op.id, op.link); !entry) return entry.error();
  return Json(nullptr);
}

}  // namespace

bool device_id_well_formed(const std::string& id) {
  return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::shared_ptr<BlePeripheral> find_peripheral(const BlePeripherals& peripherals,
                                               const std::string& id) {
  for (const auto& p : peripherals) {
    if (p && device_id(p->address()) == id) return p;
  }
  return nullptr;
}

Result<Json> run_ble_operation(BleOwnerSession& session, const Operation& operation) {
  return std::visit(
      [&](const auto& op) -> Result<Json> {
        using T = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<T, ble_op::State>) return state(session);
        if constexpr (std::is_same_v<T, ble_op::Close>) return HostError::invalid;
        if constexpr (std::is_same_v<T, ble_op::Scan>) return scan(session, op);
        if constexpr (std::is_same_v<T, ble_op::StopScan>) return stop_scan_op(session, op);
        if constexpr (std::is_same_v<T, ble_op::Connect>) return connect(session, op);
        if constexpr (std::is_same_v<T, ble_op::Disconnect>) return disconnect(session, op);
        if constexpr (std::is_same_v<T, ble_op::Discover>) return discover(session, op);
        if constexpr (std::is_same_v<T, ble_op::Read>) return read(session, op);
        if constexpr (std::is_same_v<T, ble_op::Write>) return write(session, op);
      },
      operation);
}

}  // namespace velandro
