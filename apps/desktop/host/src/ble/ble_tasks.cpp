/*
 * Carries what the radio reports to the page as JSON messages on the owner's event channel.
 * Notifications are filtered and sent straight from the stream's callback, while adapter events go
 * through a queue that a single coroutine drains, because handling them may wait for the radio.
 * Handlers copy what they need under the link lock, release it for the wait, then lock again and
 * check that the scan or link is still the same. Both tasks send through their SendGuard, so
 * aborting one silences it even if its stream still delivers.
 */
#include "ble/ble_tasks.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "ble/ble_allow_lists.hpp"
#include "ble/ble_bounded.hpp"
#include "ble/ble_device_id.hpp"

namespace velandro {

std::string adapter_power_word(BleAdapterPower power) {
  switch (power) {
    case BleAdapterPower::powered_on:
      return "powered-on";
    case BleAdapterPower::powered_off:
      return "powered-off";
    case BleAdapterPower::unknown:
      break;
  }
  // Reached for the unknown enumerator and also for a value outside the enum, so a word always
  // comes back.
  return "unknown";
}

nlohmann::json adapter_state_message(BleAdapterPower power) {
  return {{"kind", "state"}, {"state", adapter_power_word(power)}};
}

BleNotificationTask::BleNotificationTask(std::shared_ptr<BleNotificationStream> stream,
                                         std::string id, Uuid link, EventChannel events)
    : stream_(std::move(stream)), id_(std::move(id)), link_(link), events_(std::move(events)) {}

// The task must already be owned by a shared_ptr, or weak_from_this gives an empty pointer and
// each notification is dropped. The callback holds the task weakly because the task owns the
// stream, and a strong pointer stored there would form a cycle.
void BleNotificationTask::start() {
  std::weak_ptr<BleNotificationTask> weak = weak_from_this();
  stream_->start(
      [weak](BleNotification notification) {
        if (auto self = weak.lock()) self->forward(notification);
      },
      [] {});
}

void BleNotificationTask::abort() {
  // The guard goes first, so a notification arriving while the stream is being stopped is no
  // longer sent.
  guard_.abort();
  stream_->stop();
}

void BleNotificationTask::forward(const BleNotification& n) {
  // A value of 512 bytes still passes; one of 513 is dropped whole, not cut short.
  if (!forward_allowed(n.service, n.characteristic) || n.value.size() > kMaxForwardedValue) return;
  nlohmann::json message = {{"kind", "value"},
                            {"id", id_},
                            {"link", link_.to_string()},
                            {"characteristic", n.characteristic.to_string()},
                            {"bytes", n.value}};
  bool sent = guard_.run([&] { return events_.send(message); });
  // The page is gone: this stream has nobody left to serve.
  if (!sent) guard_.abort();
}

BleEventTask::BleEventTask(std::weak_ptr<BleOwnerSession> session,
                           std::shared_ptr<BleEventStream> stream,
                           boost::asio::any_io_executor executor)
    : session_(std::move(session)), stream_(std::move(stream)), executor_(std::move(executor)) {}

void BleEventTask::start() {
  std::weak_ptr<BleEventTask> weak = weak_from_this();
  stream_->start(
      [weak](BleAdapterEvent event) {
        if (auto self = weak.lock()) self->enqueue(event);
      },
      [weak] {
        // The end of the stream is queued like an event, so those that arrived before it are
        // handled first.
        if (auto self = weak.lock()) self->enqueue(std::nullopt);
      });
}

void BleEventTask::abort() {
  guard_.abort();
  stream_->stop();
}

// One drain runs at a time, so events are handled one after another in arrival order.
void BleEventTask::enqueue(Item item) {
  {
    std::lock_guard<std::mutex> hold(queue_mutex_);
    queue_.push_back(std::move(item));
    // If a drain is already running, it will find this item, as it checks for an empty queue under
    // the same lock.
    if (std::exchange(draining_, true)) return;
  }
  // The drain may start on this very thread, so the queue lock is released first.
  auto self = shared_from_this();
  boost::asio::co_spawn(executor_, drain(std::move(self)), boost::asio::detached);
}

boost::asio::awaitable<void> BleEventTask::drain(std::shared_ptr<BleEventTask> self) {
  for (;;) {
    Item item;
    {
      std::lock_guard<std::mutex> hold(self->queue_mutex_);
      // The emptiness check and the reset of draining_ share one lock hold. With a gap between
      // them, an item could be queued while draining_ was still true and be left with no drain to
      // handle it.
      if (self->queue_.empty()) {
        self->draining_ = false;
        co_return;
      }
      item = std::move(self->queue_.front());
      self->queue_.pop_front();
    }
    if (!item) {
      self->guard_.abort();  // the platform ended the stream
      // Keeps looping to empty the queue; handle returns at once for whatever is left.
      continue;
    }
    // The queue lock is released by now, so new events can be queued during the wait. The item
    // lives in this coroutine's frame, which keeps the reference valid.
    co_await self->handle(*item);
  }
}

void BleEventTask::send(const BleOwnerSession& session, const nlohmann::json& message) {
  // A failed send is ignored: the stream keeps running for the owner session's lifetime.
  guard_.run([&] {
    session.events.send(message);
    return true;
  });
}

boost::asio::awaitable<void> BleEventTask::handle(const BleAdapterEvent& event) {
  if (guard_.aborted()) co_return;
  // This strong pointer keeps the session alive across the radio waits of one event. Once the
  // session is gone, the task aborts itself.
  auto session = session_.lock();
  if (!session) {
    abort();
    co_return;
  }
  using Kind = BleAdapterEvent::Kind;
  switch (event.kind) {
    case Kind::discovered:
    case Kind::updated:
    case Kind::services_advertisement:
      co_await candidate(*session, event);
      break;
    case Kind::disconnected:
      co_await disconnected(*session, event);
      break;
    case Kind::state:
      send(*session, adapter_state_message(event.state));
      break;
    case Kind::other:
      break;
  }
}

boost::asio::awaitable<void> BleEventTask::candidate(BleOwnerSession& session,
                                                     const BleAdapterEvent& event) {
  // A copy of the slot, since the lock cannot be held during the look-ups and the scan may change
  // meanwhile.
  ScanSlot scan;
  {
    auto links = lock_links(session);
    if (!links || !(*links)->scan.active) co_return;
    scan = (*links)->scan;
  }
  if (!session.adapter) co_return;
  auto adapter = session.adapter;
  const BleAddress address = event.address;
  BleStart<std::shared_ptr<BlePeripheral>> peripheral_call = [adapter, address](auto done) {
    adapter->peripheral(address, std::move(done));
  };
  auto peripheral = co_await bounded<std::shared_ptr<BlePeripheral>>(
      session.timeouts.candidate_lookup, std::move(peripheral_call));
  // The first test covers a failed or late look-up, the second an answer without a peripheral.
  if (!peripheral || !*peripheral) co_return;
  auto found = *peripheral;
  BleStart<BleAdvertisement> advertisement_call = [found](auto done) {
    found->advertisement(std::move(done));
  };
  auto advertised = co_await bounded<BleAdvertisement>(session.timeouts.candidate_lookup,
                                                       std::move(advertisement_call));
  if (!advertised) co_return;
  const auto& services = advertised->service_uuids;
  if (std::find(services.begin(), services.end(), scan.service) == services.end()) co_return;
  {
    auto links = lock_links(session);
    if (!links) co_return;
    const ScanSlot& now = (*links)->scan;
    // The scan may have been stopped or replaced during the look-ups, which have 2000 ms each by
    // default, so about four seconds together. Without this check a candidate could be reported
    // for an old scan token.
    if (!now.active || !(now.token == scan.token) || !(now.service == scan.service)) co_return;
  }
  // Lists just the service that was scanned for, not everything the device advertises.
  nlohmann::json device = {{"id", device_id(event.address)},
                           {"serviceUuids", nlohmann::json::array({scan.service.to_string()})}};
  if (advertised->local_name) device["name"] = clean_name(*advertised->local_name);
  send(session, {{"kind", "candidate"}, {"scan", scan.token.to_string()}, {"device", device}});
}

boost::asio::awaitable<void> BleEventTask::disconnected(BleOwnerSession& session,
                                                        const BleAdapterEvent& event) {
  std::string id = device_id(event.address);
  Uuid noted;
  std::shared_ptr<BlePeripheral> peripheral;
  {
    auto links = lock_links(session);
    if (!links) co_return;
    auto it = (*links)->sessions.find(id);
    if (it == (*links)->sessions.end() || !it->second.peripheral) co_return;
    if (!it->second.connected) {
      it->second.drop_reported = true;  // its connect checks the device before answering
      co_return;
    }
    noted = it->second.link;
    peripheral = it->second.peripheral;
  }
  BleStart<bool> is_connected_call = [peripheral](auto done) {
    peripheral->is_connected(std::move(done));
  };
  auto connected =
      co_await bounded<bool>(session.timeouts.connection_check, std::move(is_connected_call));
  // Only a clear "still connected" discards the report. A failed or late check counts as
  // disconnected.
  if (connected && *connected) co_return;
  std::shared_ptr<BleNotificationTask> task;
  {
    auto links = lock_links(session);
    if (!links) co_return;
    auto it = (*links)->sessions.find(id);
    // The device may have been dropped and connected again during the check. The token then
    // differs, and a late report must not remove the new link.
    if (it == (*links)->sessions.end() || !(it->second.link == noted)) co_return;
    task = std::move(it->second.notification_task);
    (*links)->sessions.erase(it);
    // Aborting waits for a running send, so the page gets no value from this link after the
    // "disconnected" message below.
    if (task) task->abort();
  }
  send(session, {{"kind", "disconnected"}, {"id", id}, {"link", noted.to_string()}});
}

}  // namespace velandro
