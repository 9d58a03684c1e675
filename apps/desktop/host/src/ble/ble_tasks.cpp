#include "ble/ble_tasks.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>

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
  return "unknown";
}

nlohmann::json adapter_state_message(BleAdapterPower power) {
  return {{"kind", "state"}, {"state", adapter_power_word(power)}};
}

BleNotificationTask::BleNotificationTask(std::shared_ptr<BleNotificationStream> stream,
                                         std::string id, Uuid link, EventChannel events)
    : stream_(std::move(stream)), id_(std::move(id)), link_(link), events_(std::move(events)) {}

void BleNotificationTask::start() {
  std::weak_ptr<BleNotificationTask> weak = weak_from_this();
  stream_->start(
      [weak](BleNotification notification) {
        if (auto self = weak.lock()) self->forward(notification);
      },
      [] {});
}

void BleNotificationTask::abort() {
  guard_.abort();
  stream_->stop();
}

void BleNotificationTask::forward(const BleNotification& n) {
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
    : session_(std::move(session)),
      stream_(std::move(stream)),
      strand_(boost::asio::make_strand(std::move(executor))) {}

void BleEventTask::start() {
  std::weak_ptr<BleEventTask> weak = weak_from_this();
  stream_->start(
      [weak](BleAdapterEvent event) {
        auto self = weak.lock();
        if (!self) return;
        boost::asio::post(self->strand_, [self, event] { self->handle(event); });
      },
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        boost::asio::post(self->strand_, [self] { self->end(); });
      });
}

void BleEventTask::abort() {
  guard_.abort();
  stream_->stop();
}

void BleEventTask::end() { guard_.abort(); }

void BleEventTask::send(const BleOwnerSession& session, const nlohmann::json& message) {
  // A failed send is ignored: the stream keeps running for the owner session's lifetime.
  guard_.run([&] {
    session.events.send(message);
    return true;
  });
}

void BleEventTask::handle(const BleAdapterEvent& event) {
  if (guard_.aborted()) return;
  auto session = session_.lock();
  if (!session) {
    abort();
    return;
  }
  using Kind = BleAdapterEvent::Kind;
  switch (event.kind) {
    case Kind::discovered:
    case Kind::updated:
    case Kind::services_advertisement:
      candidate(*session, event);
      break;
    case Kind::disconnected:
      disconnected(*session, event);
      break;
    case Kind::state:
      send(*session, adapter_state_message(event.state));
      break;
    case Kind::other:
      break;
  }
}

void BleEventTask::candidate(BleOwnerSession& session, const BleAdapterEvent& event) {
  ScanSlot scan;
  {
    auto links = lock_links(session);
    if (!links || !(*links)->scan.active) return;
    scan = (*links)->scan;
  }
  if (!session.adapter) return;
  auto adapter = session.adapter;
  auto peripheral = bounded<std::shared_ptr<BlePeripheral>>(
      session.timeouts.candidate_lookup,
      [&](auto done) { adapter->peripheral(event.address, std::move(done)); });
  if (!peripheral || !*peripheral) return;
  auto found = *peripheral;
  auto advertised = bounded<BleAdvertisement>(
      session.timeouts.candidate_lookup, [&](auto done) { found->advertisement(std::move(done)); });
  if (!advertised) return;
  const auto& services = advertised->service_uuids;
  if (std::find(services.begin(), services.end(), scan.service) == services.end()) return;
  {
    auto links = lock_links(session);
    if (!links) return;
    const ScanSlot& now = (*links)->scan;
    if (!now.active || !(now.token == scan.token) || !(now.service == scan.service)) return;
  }
  nlohmann::json device = {{"id", device_id(event.address)},
                           {"serviceUuids", nlohmann::json::array({scan.service.to_string()})}};
  if (advertised->local_name) device["name"] = clean_name(*advertised->local_name);
  send(session, {{"kind", "candidate"}, {"scan", scan.token.to_string()}, {"device", device}});
}

void BleEventTask::disconnected(BleOwnerSession& session, const BleAdapterEvent& event) {
  std::string id = device_id(event.address);
  Uuid noted;
  std::shared_ptr<BlePeripheral> peripheral;
  {
    auto links = lock_links(session);
    if (!links) return;
    auto it = (*links)->sessions.find(id);
    if (it == (*links)->sessions.end() || !it->second.peripheral) return;
    if (!it->second.connected) {
      it->second.drop_reported = true;  // its connect checks the device before answering
      return;
    }
    noted = it->second.link;
    peripheral = it->second.peripheral;
  }
  auto connected = bounded<bool>(session.timeouts.connection_check,
                                 [&](auto done) { peripheral->is_connected(std::move(done)); });
  if (connected && *connected) return;
  std::shared_ptr<BleNotificationTask> task;
  {
    auto links = lock_links(session);
    if (!links) return;
    auto it = (*links)->sessions.find(id);
    if (it == (*links)->sessions.end() || !(it->second.link == noted)) return;
    task = std::move(it->second.notification_task);
    (*links)->sessions.erase(it);
    if (task) task->abort();
  }
  send(session, {{"kind", "disconnected"}, {"id", id}, {"link", noted.to_string()}});
}

}  // namespace velandro
