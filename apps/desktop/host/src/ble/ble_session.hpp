#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ble/ble_timeouts.hpp"
#include "command/event_channel.hpp"
#include "common/async_mutex.hpp"
#include "common/poisonable_mutex.hpp"
#include "common/result.hpp"
#include "common/uuid.hpp"
#include "platform/ble_central.hpp"

namespace velandro {

class BleEventTask;
class BleNotificationTask;

// One connection to one device, addressed by (device id, link token).
struct BleLink {
  Uuid link;
  std::shared_ptr<BlePeripheral> peripheral;
  std::shared_ptr<BleNotificationTask> notification_task;
  // The radio answered its connect; until then a disconnect report only marks the link, and
  // the connect confirms the connection before it answers.
  bool connected = false;
  bool drop_reported = false;
};

struct ScanSlot {
  bool active = false;
  Uuid token;
  Uuid service;
};

// What the short link lock guards; never held across a platform call or a wait.
struct BleLinks {
  std::map<std::string, BleLink> sessions;  // at most two
  ScanSlot scan;
  bool closed = false;
  std::shared_ptr<BleEventTask> event_task;
};

inline constexpr std::size_t kMaxBleLinks = 2;

// One page owner's Bluetooth session, from ble_open until it is replaced or closed.
struct BleOwnerSession {
  BleOwnerSession(std::string adapter_word, Uuid owner, std::shared_ptr<BleAdapter> adapter,
                  EventChannel events, BleTimeouts timeouts)
      : adapter_word(std::move(adapter_word)),
        owner(owner),
        adapter(std::move(adapter)),
        events(std::move(events)),
        timeouts(timeouts) {}

  const std::string adapter_word;
  const Uuid owner;
  const std::shared_ptr<BleAdapter> adapter;
  const EventChannel events;
  const BleTimeouts timeouts;
  PoisonableMutex<BleLinks> links;
  // Serialises scan, stopScan, the connect fallback and close; held across radio waits, so
  // a task waiting for it is suspended rather than holding a worker.
  AsyncMutex<> operation_lock;
};

using BleLinksGuard = PoisonableMutex<BleLinks>::Guard;

// The link lock: "busy" when poisoned, "cancelled" once the session is closed.
Result<BleLinksGuard> lock_links(BleOwnerSession& session);

// The shared host state: at most one current owner session behind the bridge lock, which
// ble_open and "close" hold across the old session's close.
class BleBridge {
 public:
  explicit BleBridge(BleTimeouts timeouts = {}) : timeouts_(timeouts) {}

  const BleTimeouts& timeouts() const noexcept { return timeouts_; }
  AsyncMutex<std::shared_ptr<BleOwnerSession>>& current() { return current_; }

 private:
  BleTimeouts timeouts_;
  AsyncMutex<std::shared_ptr<BleOwnerSession>> current_;
};

}  // namespace velandro
