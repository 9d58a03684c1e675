/*
 * Turns each operation of the page into bounded platform calls and answers with JSON or a
 * HostError. Two locks order the work: the operation lock is held for the whole of a scan start,
 * stop or fallback scan, while the link lock guards the link table and the scan slot and is
 * released before each platform call. An entry can therefore vanish while a call is pending, so
 * operations look it up again by id and link token and answer cancelled when it is gone. A connect
 * reserves its entry first and undoes its steps when a later one fails.
 */
#include "ble/ble_executor.hpp"

#include <algorithm>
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
using boost::asio::awaitable;

// The (id, link) entry still exists.
Status<> check_entry(BleOwnerSession& session, const std::string& id, const Uuid& link) {
  // The token must match as well as the id: after a disconnect and a new connect the same id
  // exists under another token, and an operation of the old link must not act on the new one.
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
  // The entry exists but is only reserved: its connect hasn't stored a peripheral yet.
  if (!it->second.peripheral) return HostError::ble;
  return it->second.peripheral;
}

// Answers a copy of the first match, so callers can move it into a closure. A characteristic the
// peripheral doesn't list fails here without a platform call.
Result<BleCharacteristic> find_characteristic(BlePeripheral& peripheral, const Uuid& service,
                                              const Uuid& characteristic) {
  for (const auto& c : peripheral.characteristics()) {
    if (c.service == service && c.uuid == characteristic) return c;
  }
  return HostError::ble;
}

// The caller holds the link lock, so the checks and the insertion are one step. The entry goes in
// without a peripheral, which makes a second connect to the same id busy from now on, and it
// already counts towards kMaxBleLinks.
Status<> reserve_link(BleLinks& links, const std::string& id, const Uuid& link) {
  if (!device_id_well_formed(id)) return HostError::invalid;
  if (links.sessions.count(id) != 0) return HostError::busy;
  if (links.sessions.size() >= kMaxBleLinks) return HostError::busy;
  links.sessions.emplace(id, BleLink{link, nullptr, nullptr, false, false});
  return ok_status();
}

// Lists the known peripherals, bounded by `limit`.
awaitable<Result<BlePeripherals>> list_known(BleOwnerSession& session,
                                             std::chrono::milliseconds limit) {
  // The closure gets its own shared pointer, so the adapter stays alive for as long as the call
  // holds the closure. The other platform calls here do the same.
  auto adapter = session.adapter;
  BleStart<BlePeripherals> known_peripherals_call = [adapter](auto done) {
    adapter->known_peripherals(std::move(done));
  };
  co_return co_await bounded<BlePeripherals>(limit, std::move(known_peripherals_call));
}

// Needs a non-null adapter and the operation lock. It leaves the scan slot alone; callers that own
// an active slot clear it first.
awaitable<Status<>> stop_scan(BleOwnerSession& session) {
  auto adapter = session.adapter;
  BleStart<Unit> stop_scan_call = [adapter](auto done) { adapter->stop_scan(std::move(done)); };
  auto stopped = co_await bounded<Unit>(session.timeouts.scan_stop, std::move(stop_scan_call));
  if (!stopped) co_return stopped.error();
  co_return ok_status();
}

awaitable<Result<Json>> state(BleOwnerSession& session) {
  // Without an adapter the word recorded in the session is the whole answer, and the platform
  // isn't asked.
  if (!session.adapter) co_return Json(session.adapter_word);
  auto adapter = session.adapter;
  BleStart<BleAdapterPower> state_call = [adapter](auto done) { adapter->state(std::move(done)); };
  auto power =
      co_await bounded<BleAdapterPower>(session.timeouts.adapter_state, std::move(state_call));
  // A failed or timed-out query reads as unknown and is not an error for the page.
  co_return Json(adapter_power_word(power ? *power : BleAdapterPower::unknown));
}

awaitable<Result<Json>> scan(BleOwnerSession& session, const ble_op::Scan& op) {
  // Checked before the lock, so a service outside the list is refused at once even while another
  // scan operation is running.
  if (!scan_allowed(op.service)) co_return HostError::invalid;
  auto operation = co_await session.operation_lock.lock();
  if (!operation) co_return HostError::busy;
  if (!session.adapter) co_return HostError::ble;
  bool replacing = false;
  {
    auto links = lock_links(session);
    if (!links) co_return links.error();
    // Clears the old scan before the radio is told to stop. If that stop fails, the slot no longer
    // claims a scan that the page could stop by its token.
    replacing = std::exchange((*links)->scan.active, false);
  }
  if (replacing && !co_await stop_scan(session)) co_return HostError::ble;
  {
    // The slot is filled before the scan starts, so its token and service are in place when the
    // first advertisement arrives.
    auto links = lock_links(session);
    if (!links) co_return links.error();
    (*links)->scan = ScanSlot{true, op.scan, op.service};
  }
  auto adapter = session.adapter;
  const Uuid service = op.service;
  BleStart<Unit> start_scan_call = [adapter, service](auto done) {
    adapter->start_scan({service}, std::move(done));
  };
  auto started = co_await bounded<Unit>(session.timeouts.scan_start, std::move(start_scan_call));
  if (!started) {
    // Left active, the slot would make every later fallback scan answer busy. The operation lock
    // is still held, so no newer scan can have taken the slot.
    if (auto links = lock_links(session)) (*links)->scan.active = false;
    co_return HostError::ble;
  }
  co_return Json(nullptr);
}

awaitable<Result<Json>> stop_scan_op(BleOwnerSession& session, const ble_op::StopScan& op) {
  auto operation = co_await session.operation_lock.lock();
  if (!operation) co_return HostError::busy;
  {
    auto links = lock_links(session);
    if (!links) co_return links.error();
    ScanSlot& slot = (*links)->scan;
    // A stop for a scan that has already been replaced counts as done: if scan 2 replaced scan 1,
    // stopping 1 answers null and leaves 2 running.
    if (!slot.active || !(slot.token == op.scan)) co_return Json(nullptr);
    slot.active = false;
  }
  if (!session.adapter) co_return HostError::ble;
  if (!co_await stop_scan(session)) co_return HostError::ble;
  co_return Json(nullptr);
}

// Looks for the device while a scan runs, until it shows up or the whole wait ran out; a
// listing that starts near the end is cut short at it, so the wait never exceeds its bound.
awaitable<Result<std::shared_ptr<BlePeripheral>>> wait_for_peripheral(BleOwnerSession& session,
                                                                      const std::string& id,
                                                                      const Uuid& link) {
  const auto deadline = Clock::now() + session.timeouts.unknown_device_wait;
  for (;;) {
    // Checked on each round, so a disconnect during the search ends it with cancelled instead of
    // running to the deadline.
    if (auto entry = check_entry(session, id, link); !entry) co_return entry.error();
    if (!session.adapter) co_return HostError::ble;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than one millisecond left counts as none.
    if (left <= std::chrono::milliseconds::zero()) co_return HostError::ble;
    auto known = co_await list_known(session, std::min(session.timeouts.known_peripherals, left));
    // A listing that fails or times out ends the search; only a listing without the device is
    // tried again.
    if (!known) co_return known.error();
    if (auto found = find_peripheral(*known, id)) co_return found;
    // Gives up rather than sleep past the deadline: with 200 ms left and a poll of 250 ms, the
    // next listing would start too late.
    if (Clock::now() + session.timeouts.unknown_device_poll > deadline) co_return HostError::ble;
    co_await sleep_for(session.timeouts.unknown_device_poll);
  }
}

// Finds a device the platform doesn't list yet by scanning for the same two services that
// scan_allowed accepts. The operation lock is held from start to stop, so no page scan can begin
// in between.
awaitable<Result<std::shared_ptr<BlePeripheral>>> fallback_scan(BleOwnerSession& session,
                                                                const std::string& id,
                                                                const Uuid& link) {
  auto operation = co_await session.operation_lock.lock();
  if (!operation) co_return HostError::busy;
  if (!session.adapter) co_return HostError::ble;
  {
    auto links = lock_links(session);
    if (!links) co_return links.error();
    // A running page scan makes this busy, because the stop at the end would end that scan too.
    if ((*links)->scan.active) co_return HostError::busy;
  }
  auto adapter = session.adapter;
  BleStart<Unit> start_scan_call = [adapter](auto done) {
    adapter->start_scan({ble_uuid16(0x1826), ble_uuid16(0x180D)}, std::move(done));
  };
  auto started =
      co_await bounded<Unit>(session.timeouts.fallback_scan_start, std::move(start_scan_call));
  // No co_await inside a conditional expression: g++ 12 mishandles its temporaries.
  Result<std::shared_ptr<BlePeripheral>> found(HostError::ble);
  // The stop below runs even when the start failed, since a start that only timed out may still
  // take effect. Its own result is ignored, so a device that was found stays found.
  if (started) found = co_await wait_for_peripheral(session, id, link);
  (void)co_await stop_scan(session);
  co_return found;
}

// A connect that fails after it stored its peripheral must not leave that peripheral
// connected with nothing left to release it: the entry may already be gone (a page
// disconnect, a drop report, close), so its own drop finds nothing to disconnect.
awaitable<void> release_orphan(BleOwnerSession& session, const std::string& id,
                               std::shared_ptr<BlePeripheral> stored) {
  // An entry that is only reserved doesn't count as a holder. If the lock can't be had, the
  // disconnect goes ahead.
  if (auto links = session.links.lock()) {
    auto it = (*links)->sessions.find(id);
    if (it != (*links)->sessions.end() && it->second.peripheral)
      co_return;  // a newer link holds it
  }
  BleStart<Unit> disconnect_call = [stored](auto done) { stored->disconnect(std::move(done)); };
  (void)co_await bounded<Unit>(session.timeouts.disconnect, std::move(disconnect_call));
}

// A connect that answers after its bound has already failed and dropped its link, but the
// device may still come up connected, with nothing left to release it. A late success is
// disconnected unless a newer link of the device holds it (runs on the platform's thread).
LateAnswer<Unit> release_if_late(std::weak_ptr<BleOwnerSession> owner, std::string id,
                                 std::shared_ptr<BlePeripheral> peripheral) {
  // The session is held weakly, so a pending connect doesn't keep a closed one alive. The
  // peripheral is held strongly, as it is needed for the disconnect even when the session is gone.
  return [owner = std::move(owner), id = std::move(id),
          peripheral = std::move(peripheral)](BleAnswer<Unit> answer) {
    if (!answer.ok()) return;
    if (auto session = owner.lock()) {
      if (auto links = session->links.lock()) {
        auto it = (*links)->sessions.find(id);
        if (it != (*links)->sessions.end() && it->second.peripheral) return;
      }
    }
    // No task is waiting any more, so the answer is dropped. The link lock has been released by
    // this point.
    peripheral->disconnect([](Result<Unit, BleFailure>) {});
  };
}

// Takes the shared pointer because the late-answer handler needs a weak one that can outlast this
// call. The order is reserve, find, store, connect, confirm.
awaitable<Result<Json>> connect(std::shared_ptr<BleOwnerSession> owner, const ble_op::Connect& op) {
  BleOwnerSession& session = *owner;
  {
    auto links = lock_links(session);
    if (!links) co_return links.error();
    // Returns directly and not through fail: nothing was reserved, and a busy id belongs to
    // another connect whose entry must stay.
    if (auto reserved = reserve_link(**links, op.id, op.link); !reserved)
      co_return reserved.error();
  }
  // Stays null until store() succeeds, which tells fail whether there is a peripheral to release.
  std::shared_ptr<BlePeripheral> stored;
  // Common exit for failures after the reservation. It drops this link's entry, then disconnects
  // the stored peripheral itself if the drop didn't.
  auto fail = [&](HostError kind) -> awaitable<Result<Json>> {
    BleDropOutcome dropped = co_await drop_link(session, op.id, op.link);
    if (stored && !dropped.disconnected) co_await release_orphan(session, op.id, stored);
    co_return kind;
  };
  if (!session.adapter) co_return co_await fail(HostError::ble);
  auto known = co_await list_known(session, session.timeouts.known_peripherals);
  if (!known) co_return co_await fail(known.error());
  std::shared_ptr<BlePeripheral> peripheral = find_peripheral(*known, op.id);
  // A device the platform already knows is connected without a scan.
  if (!peripheral) {
    auto found = co_await fallback_scan(session, op.id, op.link);
    if (!found) co_return co_await fail(found.error());
    peripheral = *found;
  }
  // Each step under the link lock only decides; a failure is handled once the lock is
  // released, as dropping the link takes it again.
  auto store = [&]() -> Status<> {
    // The search may have taken long enough for the entry to be removed or replaced, so it is
    // looked up again under the same lock that guards the store.
    auto links = lock_links(session);
    if (!links) return links.error();
    auto it = (*links)->sessions.find(op.id);
    if (it == (*links)->sessions.end() || !(it->second.link == op.link))
      return HostError::cancelled;
    // Stored before the connect starts, so a disconnect that comes in meanwhile finds a peripheral
    // to release.
    it->second.peripheral = peripheral;
    stored = peripheral;
    return ok_status();
  };
  if (auto kept = store(); !kept) co_return co_await fail(kept.error());
  BleStart<Unit> connect_call = [peripheral](auto done) { peripheral->connect(std::move(done)); };
  LateAnswer<Unit> late = release_if_late(owner, op.id, peripheral);
  auto connected = co_await bounded_raw<Unit>(session.timeouts.connect, std::move(connect_call),
                                              std::move(late));
  // An empty answer is a time-out and a failed one is the platform's refusal; both end the link.
  if (!connected || !connected->ok()) co_return co_await fail(HostError::ble);
  // A disconnect report that came in while connecting may be a late one about an earlier
  // connection of the device, so only the device's own answer decides. Answers whether a
  // report came in since the last look; marks the link connected otherwise.
  auto reported_drop = [&]() -> Result<bool> {
    auto links = lock_links(session);
    if (!links) return links.error();
    auto it = (*links)->sessions.find(op.id);
    if (it == (*links)->sessions.end() || !(it->second.link == op.link))
      return HostError::cancelled;
    // Reading the report and marking the link connected happen under one lock, so no report can
    // slip in between.
    if (std::exchange(it->second.drop_reported, false)) return true;
    it->second.connected = true;
    return false;
  };
  // Each pass uses up one report. After one report the first pass clears it and asks the device;
  // if that says connected, the second pass finds no report, marks the link and answers null.
  for (;;) {
    auto reported = reported_drop();
    if (!reported) co_return co_await fail(reported.error());
    if (!*reported) co_return Json(nullptr);
    BleStart<bool> is_connected_call = [peripheral](auto done) {
      peripheral->is_connected(std::move(done));
    };
    auto still =
        co_await bounded<bool>(session.timeouts.connection_check, std::move(is_connected_call));
    // No answer in time is treated like "not connected".
    if (!still || !*still) co_return co_await fail(HostError::ble);
  }
}

awaitable<Result<Json>> disconnect(BleOwnerSession& session, const ble_op::Disconnect& op) {
  auto dropped = co_await drop_ble_session(session, op.id, op.link);
  if (!dropped) co_return dropped.error();
  co_return Json(nullptr);
}

// The order matters: characteristics are known only after the discovery, and the notification task
// runs before the first subscribe, so early notifications already have a reader.
awaitable<Result<Json>> discover(BleOwnerSession& session, const ble_op::Discover& op) {
  auto found = find_link_peripheral(session, op.id, op.link);
  if (!found) co_return found.error();
  auto peripheral = *found;
  BleStart<Unit> discover_call = [peripheral](auto done) { peripheral->discover(std::move(done)); };
  auto discovered = co_await bounded<Unit>(session.timeouts.discover, std::move(discover_call));
  if (!discovered) co_return discovered.error();
  BleStart<std::shared_ptr<BleNotificationStream>> open_notifications_call =
      [peripheral](auto done) { peripheral->open_notifications(std::move(done)); };
  auto stream = co_await bounded<std::shared_ptr<BleNotificationStream>>(
      session.timeouts.notification_stream, std::move(open_notifications_call));
  // A successful answer can still carry a null stream, which would leave the task nothing to read.
  if (!stream || !*stream) co_return HostError::ble;
  {
    auto links = lock_links(session);
    if (!links) co_return links.error();
    auto it = (*links)->sessions.find(op.id);
    if (it == (*links)->sessions.end() || !(it->second.link == op.link))
      co_return HostError::cancelled;
    // A link has one notification task, so a second discover on the same link answers busy.
    if (it->second.notification_task) co_return HostError::busy;
    auto task = std::make_shared<BleNotificationTask>(*stream, op.id, op.link, session.events);
    // Started and stored while the lock is held and the entry is confirmed, so a teardown that
    // takes the lock later finds the task.
    task->start();
    it->second.notification_task = std::move(task);
  }
  Json subscribed = Json::array();
  for (const auto& c : peripheral->characteristics()) {
    // Checked before each characteristic, so a disconnect stops the remaining subscriptions.
    if (auto entry = check_entry(session, op.id, op.link); !entry) co_return entry.error();
    if (!subscribe_allowed(c.service, c.uuid, c.indicate)) continue;
    BleStart<Unit> subscribe_call = [peripheral, c](auto cb) {
      peripheral->subscribe(c, std::move(cb));
    };
    auto done = co_await bounded<Unit>(session.timeouts.subscribe, std::move(subscribe_call));
    // A failed subscribe is left out and doesn't fail the operation. The page learns from the
    // array which ones worked, and it may be empty.
    if (done) subscribed.push_back(c.uuid.to_string());
  }
  // The check in the loop runs before each subscribe, so this one covers a link lost during the
  // last.
  if (auto entry = check_entry(session, op.id, op.link); !entry) co_return entry.error();
  co_return subscribed;
}

awaitable<Result<Json>> read(BleOwnerSession& session, const ble_op::Read& op) {
  if (!read_allowed(op.service, op.characteristic)) co_return HostError::invalid;
  auto found = find_link_peripheral(session, op.id, op.link);
  if (!found) co_return found.error();
  auto peripheral = *found;
  auto characteristic = find_characteristic(*peripheral, op.service, op.characteristic);
  if (!characteristic) co_return characteristic.error();
  BleStart<BleBytes> read_call = [peripheral, c = *characteristic](auto done) {
    peripheral->read(c, std::move(done));
  };
  auto value = co_await bounded<BleBytes>(session.timeouts.read, std::move(read_call));
  if (!value) co_return value.error();
  // A value that arrives after its link is gone is discarded, and the page gets cancelled.
  if (auto entry = check_entry(session, op.id, op.link); !entry) co_return entry.error();
  co_return Json(*value);
}

awaitable<Result<Json>> write(BleOwnerSession& session, const ble_op::Write& op) {
  // The payload is judged with the pair before the link is looked up, so a forbidden command is
  // invalid whether or not the device is connected.
  if (!write_allowed(op.service, op.characteristic, op.bytes)) co_return HostError::invalid;
  auto found = find_link_peripheral(session, op.id, op.link);
  if (!found) co_return found.error();
  auto peripheral = *found;
  auto characteristic = find_characteristic(*peripheral, op.service, op.characteristic);
  if (!characteristic) co_return characteristic.error();
  // The closure owns a copy of the bytes and of the characteristic, so it doesn't depend on the
  // operation's lifetime.
  BleStart<Unit> write_call = [peripheral, c = *characteristic, bytes = op.bytes](auto done) {
    peripheral->write(c, bytes, std::move(done));
  };
  auto written = co_await bounded<Unit>(session.timeouts.write, std::move(write_call));
  if (!written) co_return written.error();
  // Cancelled here doesn't mean the device missed the bytes: the write itself has already
  // succeeded.
  if (auto entry = check_entry(session, op.id, op.link); !entry) co_return entry.error();
  co_return Json(nullptr);
}

}  // namespace

bool device_id_well_formed(const std::string& id) {
  // A SHA-256 digest has 32 bytes, two hex digits each, hence 64.
  return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// An id can't be turned back into an address, so each listed address is hashed and compared. Null
// entries are skipped, and no match gives null.
std::shared_ptr<BlePeripheral> find_peripheral(const BlePeripherals& peripherals,
                                               const std::string& id) {
  for (const auto& p : peripherals) {
    if (p && device_id(p->address()) == id) return p;
  }
  return nullptr;
}

// Session and operation are taken by value so that they live in this coroutine's frame. The
// operations below keep references to both across their suspensions.
awaitable<Result<Json>> run_ble_operation(std::shared_ptr<BleOwnerSession> session,
                                          Operation operation) {
  BleOwnerSession& s = *session;
  if (std::holds_alternative<ble_op::State>(operation)) co_return co_await state(s);
  if (auto* op = std::get_if<ble_op::Scan>(&operation)) co_return co_await scan(s, *op);
  if (auto* op = std::get_if<ble_op::StopScan>(&operation)) co_return co_await stop_scan_op(s, *op);
  if (auto* op = std::get_if<ble_op::Connect>(&operation)) co_return co_await connect(session, *op);
  if (auto* op = std::get_if<ble_op::Disconnect>(&operation)) co_return co_await disconnect(s, *op);
  if (auto* op = std::get_if<ble_op::Discover>(&operation)) co_return co_await discover(s, *op);
  if (auto* op = std::get_if<ble_op::Read>(&operation)) co_return co_await read(s, *op);
  if (auto* op = std::get_if<ble_op::Write>(&operation)) co_return co_await write(s, *op);
  co_return HostError::invalid;  // "close" is the command's own
}

}  // namespace velandro
