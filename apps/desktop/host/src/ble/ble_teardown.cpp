/*
 * Ends links and whole sessions in two stages: entries leave the table under the link lock, then
 * the radio is asked to disconnect with that lock released. From the first stage on, other tasks
 * no longer find the link, whatever the radio answers. Closing a session also marks it closed,
 * stops its event task and scan, and disconnects its peripherals together under one time limit.
 */
#include "ble/ble_teardown.hpp"

#include <boost/asio/this_coro.hpp>

#include "ble/ble_bounded.hpp"
#include "ble/ble_tasks.hpp"
#include "common/signal_wait.hpp"

namespace velandro {

using boost::asio::awaitable;

awaitable<BleDropOutcome> drop_link(BleOwnerSession& session, const std::string& id,
                                    const Uuid& link) {
  std::shared_ptr<BlePeripheral> peripheral;
  {
    auto links = lock_links(session);
    if (!links) co_return BleDropOutcome{links.error(), false};
    auto it = (*links)->sessions.find(id);
    // A different token means the device was connected anew, and that newer link must stay.
    if (it == (*links)->sessions.end() || !(it->second.link == link))
      co_return BleDropOutcome{ok_status(), false};
    if (it->second.notification_task) it->second.notification_task->abort();
    // Moved out before the erase, because the disconnect below still needs the peripheral.
    peripheral = std::move(it->second.peripheral);
    (*links)->sessions.erase(it);
  }
  if (!peripheral) co_return BleDropOutcome{ok_status(), false};
  BleStart<Unit> disconnect_call = [peripheral](auto cb) { peripheral->disconnect(std::move(cb)); };
  auto done = co_await bounded<Unit>(session.timeouts.disconnect, std::move(disconnect_call));
  if (!done) co_return BleDropOutcome{HostError::ble, true};
  co_return BleDropOutcome{ok_status(), true};
}

awaitable<Status<>> drop_ble_session(BleOwnerSession& session, const std::string& id,
                                     const Uuid& link) {
  co_return (co_await drop_link(session, id, link)).status;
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

awaitable<void> disconnect_all(BlePeripherals peripherals, std::chrono::milliseconds limit) {
  // Needed because the count signals on reaching the expected number: with zero expected it never
  // would, and the wait would last the whole limit.
  if (peripherals.empty()) co_return;
  struct Count {
    Count(const boost::asio::any_io_executor& executor, std::size_t expected)
        : all_answered(executor, 1), expected(expected) {}
    Signal all_answered;
    std::mutex mutex;
    std::size_t answered = 0;
    const std::size_t expected;
    void one() {
      std::lock_guard<std::mutex> hold(mutex);
      if (++answered == expected) all_answered.try_send(boost::system::error_code{});
    }
  };
  auto executor = co_await boost::asio::this_coro::executor;
  // Shared with the callbacks, so an answer arriving after the limit still finds a live count.
  auto count = std::make_shared<Count>(executor, peripherals.size());
  for (const auto& peripheral : peripherals) {
    // Each peripheral counts once, even if its callback runs twice or the call throws after
    // answering. Otherwise two answers from one device could end the wait for another.
    auto once = std::make_shared<std::once_flag>();
    try {
      peripheral->disconnect([count, once](Result<Unit, BleFailure>) {
        std::call_once(*once, [&] { count->one(); });
      });
    } catch (...) {
      std::call_once(*once, [&] { count->one(); });
    }
  }
  co_await wait_signal_for(count->all_answered, limit);
}

awaitable<void> close_ble_sessions(std::shared_ptr<BleOwnerSession> session) {
  BlePeripherals peripherals;
  if (auto links = session->links.lock()) {
    (*links)->closed = true;
    if (auto task = std::move((*links)->event_task)) task->abort();
    peripherals = drain_links(**links);
  }
  auto operation = co_await session->operation_lock.lock();
  if (session->adapter) {
    auto adapter = session->adapter;
    BleStart<Unit> stop_scan_call = [adapter](auto cb) { adapter->stop_scan(std::move(cb)); };
    (void)co_await bounded<Unit>(session->timeouts.scan_stop, std::move(stop_scan_call));
  }
  // The limit covers all links together: two silent devices cost 3000 ms by default, not 6000.
  co_await disconnect_all(std::move(peripherals), session->timeouts.disconnect);
}

boost::asio::awaitable<void> close_current_session(BleBridge& bridge) {
  auto current = co_await bridge.current().lock();
  if (!current) co_return;
  // Empties the slot before closing, while the bridge lock stays held until the close is done.
  auto session = std::exchange(**current, nullptr);
  if (session) co_await close_ble_sessions(std::move(session));
}

}  // namespace velandro
