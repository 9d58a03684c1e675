#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ble/ble_session.hpp"

namespace velandro {

// Guards a task's sends: once abort() returns no send of the task is running or starts.
class SendGuard {
 public:
  // Runs `send` unless aborted; answers what it answered, or false when aborted.
  template <class F>
  bool run(F&& send) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (aborted_) return false;
    return send();
  }
  void abort() {
    std::lock_guard<std::mutex> hold(mutex_);
    aborted_ = true;
  }
  bool aborted() {
    std::lock_guard<std::mutex> hold(mutex_);
    return aborted_;
  }

 private:
  std::mutex mutex_;
  bool aborted_ = false;
};

// Forwards one link's allowed notifications as "value" messages until its stream ends, a send
// fails or the link is dropped.
class BleNotificationTask : public std::enable_shared_from_this<BleNotificationTask> {
 public:
  BleNotificationTask(std::shared_ptr<BleNotificationStream> stream, std::string id, Uuid link,
                      EventChannel events);
  void start();
  void abort();

 private:
  void forward(const BleNotification& notification);

  std::shared_ptr<BleNotificationStream> stream_;
  const std::string id_;
  const Uuid link_;
  const EventChannel events_;
  SendGuard guard_;
};

inline constexpr std::size_t kMaxForwardedValue = 512;

// Turns the adapter's events into "candidate", "disconnected" and "state" messages, one event
// at a time, in order, as a task on the runtime that is suspended while it waits for the
// radio. Holds its owner session only weakly.
class BleEventTask : public std::enable_shared_from_this<BleEventTask> {
 public:
  BleEventTask(std::weak_ptr<BleOwnerSession> session, std::shared_ptr<BleEventStream> stream,
               boost::asio::any_io_executor executor);
  void start();
  void abort();

 private:
  // An event, or the end of the stream (nothing).
  using Item = std::optional<BleAdapterEvent>;
  void enqueue(Item item);
  // Handles queued events until none is left; keeps the task alive meanwhile.
  static boost::asio::awaitable<void> drain(std::shared_ptr<BleEventTask> self);
  boost::asio::awaitable<void> handle(const BleAdapterEvent& event);
  boost::asio::awaitable<void> candidate(BleOwnerSession& session, const BleAdapterEvent& event);
  boost::asio::awaitable<void> disconnected(BleOwnerSession& session, const BleAdapterEvent& event);
  void send(const BleOwnerSession& session, const nlohmann::json& message);

  std::weak_ptr<BleOwnerSession> session_;
  std::shared_ptr<BleEventStream> stream_;
  boost::asio::any_io_executor executor_;
  std::mutex queue_mutex_;
  std::deque<Item> queue_;
  bool draining_ = false;
  SendGuard guard_;
};

nlohmann::json adapter_state_message(BleAdapterPower power);
std::string adapter_power_word(BleAdapterPower power);

}  // namespace velandro
