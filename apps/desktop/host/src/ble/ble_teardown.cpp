#include "ble/ble_teardown.hpp"

#include <condition_variable>

#include "ble/ble_bounded.hpp"
#include "ble/ble_tasks.hpp"

namespace velandro {

BleDropOutcome drop_link(BleOwnerSession& session, const std::string& id, const Uuid& link) {
  std::shared_ptr<BlePeripheral> peripheral;
  {
    auto links = lock_links(session);
    if (!links) return {links.error(), false};
    auto it = (*links)->sessions.find(id);
    if (it == (*links)->sessions.end() || !(it->second.link == link)) return {ok_status(), false};
    if (it->second.notification_task) it->second.notification_task->abort();
    peripheral = std::move(it->second.peripheral);
    (*links)->sessions.erase(it);
  }
  if (!peripheral) return {ok_status(), false};
  auto done = bounded<Unit>(session.timeouts.disconnect,
                            [&](auto cb) { peripheral->disconnect(std::move(cb)); });
  if (!done) return {HostError::ble, true};
  return {ok_status(), true};
}

Status<> drop_ble_session(BleOwnerSession& session, const std::string& id, const Uuid& link) {
  return drop_link(session, id, link).status;
}

BlePeripherals drain_links(BleLinks& links) {
  BlePeripherals peripherals;
  for (auto& [id, entry] : links.sessions) {
    if (entry.notification_task) entry.notification_task->abort();
    if (entry.peripheral) peripherals.push_back(std::move(entry.peripheral));
  }
  links.sessions.clear();
  return peripherals;
}

void disconnect_all(const BlePeripherals& peripherals, std::chrono::milliseconds limit) {
  struct Count {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t answered = 0;
  };
  auto count = std::make_shared<Count>();
  for (const auto& peripheral : peripherals) {
    auto once = std::make_shared<std::once_flag>();
    try {
      peripheral->disconnect([count, once](Result<Unit, BleFailure>) {
        std::call_once(*once, [&] {
          std::lock_guard<std::mutex> hold(count->mutex);
          ++count->answered;
          count->done.notify_all();
        });
      });
    } catch (...) {
      std::lock_guard<std::mutex> hold(count->mutex);
      ++count->answered;
    }
  }
  std::unique_lock<std::mutex> hold(count->mutex);
  count->done.wait_for(hold, limit, [&] { return count->answered >= peripherals.size(); });
}

void close_ble_sessions(BleOwnerSession& session) {
  BlePeripherals peripherals;
  if (auto links = session.links.lock()) {
    (*links)->closed = true;
    if (auto task = std::move((*links)->event_task)) task->abort();
    peripherals = drain_links(**links);
  }
  std::lock_guard<std::mutex> operation(session.operation_lock);
  if (session.adapter) {
    auto adapter = session.adapter;
    (void)bounded<Unit>(session.timeouts.scan_stop,
                        [&](auto cb) { adapter->stop_scan(std::move(cb)); });
  }
  disconnect_all(peripherals, session.timeouts.disconnect);
}

}  // namespace velandro
