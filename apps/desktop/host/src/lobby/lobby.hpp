#pragma once

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/poisonable_mutex.hpp"
#include "common/secret_text.hpp"
#include "common/uuid.hpp"

namespace velandro {

inline constexpr std::size_t kLobbyQueueCapacity = 16;

// The connection task's time-outs: connecting (TCP, TLS and the WebSocket handshake), one
// outgoing frame, and the closing handshake.
struct LobbyTimings {
  std::chrono::milliseconds connect{12'000};
  std::chrono::milliseconds write{10'000};
  std::chrono::milliseconds close{1'000};
};

// How the connection reaches the realtime service. The defaults are the release build's: the
// system's authorities and resolver. Tests and the developer build pass the local backend's
// authority and name-to-loopback entries ("host:port:127.0.0.1").
struct LobbyOptions {
  std::optional<std::string> ca_file;
  std::vector<std::string> resolve;
  LobbyTimings timings;
};

// The outgoing frames of one connection, at most 16 waiting. Either end may close it: the
// sending end when the slot lets the connection go, the task when it ends; a closed or full
// queue refuses a frame.
using FrameQueue =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, SecretText)>;

// The slot's hold on a connection's queue; letting go of it tells the task to close.
class FrameSender {
 public:
  explicit FrameSender(std::shared_ptr<FrameQueue> queue) : queue_(std::move(queue)) {}
  FrameSender(FrameSender&&) noexcept = default;
  FrameSender& operator=(FrameSender&& other) noexcept {
    if (this != &other) {
      if (queue_) queue_->close();
      queue_ = std::move(other.queue_);
    }
    return *this;
  }
  ~FrameSender() {
    if (queue_) queue_->close();
  }
  // Never waits: false when the queue is full or its task has ended.
  bool try_send(SecretText text) {
    return queue_ && queue_->try_send(boost::system::error_code(), std::move(text));
  }

 private:
  std::shared_ptr<FrameQueue> queue_;
};

// The page's one lobby connection.
struct LobbyConnection {
  Uuid id;
  FrameSender sender;
  std::optional<std::string> joined_topic;
};

// The shared state of the lobby proxy: one slot, empty or holding the connection, under one lock
// held only for in-memory work (a poisoned lock answers "busy"). The task owns the socket and
// never takes this lock.
class Lobby {
 public:
  explicit Lobby(LobbyOptions options = {}) : options_(std::move(options)) {}

  PoisonableMutex<std::optional<LobbyConnection>>& slot() noexcept { return slot_; }
  const LobbyOptions& options() const noexcept { return options_; }

 private:
  LobbyOptions options_;
  PoisonableMutex<std::optional<LobbyConnection>> slot_;
};

}  // namespace velandro
