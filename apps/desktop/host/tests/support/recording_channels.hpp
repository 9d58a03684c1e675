/*
 * Stores what is sent, under one mutex, so that a test can look at it from another thread. Each
 * send wakes the waiters, which search the stored list again, so a message that came before the
 * wait began still counts.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "command/event_channel.hpp"

namespace velandro::test_support {

// The page's side of event channels: every message kept in order per channel, with waits.
class RecordingChannels final : public ChannelPort {
 public:
  bool send(std::uint64_t channel, const nlohmann::json& message) override {
    std::lock_guard<std::mutex> hold(mutex_);
    messages_[channel].push_back(message);
    changed_.notify_all();
    return true;
  }
  // Returns a copy that later sends do not change; a channel without messages gives an empty list.
  std::vector<nlohmann::json> messages(std::uint64_t channel) {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_[channel];
  }
  // Waits until a message of the channel, from the `from`th on, satisfies `match`; false after
  // the time-out.
  bool wait_for(std::uint64_t channel, const std::function<bool(const nlohmann::json&)>& match,
                std::chrono::milliseconds timeout = std::chrono::seconds(10),
                std::size_t from = 0) {
    std::unique_lock<std::mutex> hold(mutex_);
    // `match` runs with the mutex held, so it must not call back into this object.
    return changed_.wait_for(hold, timeout, [&] {
      const auto& messages = messages_[channel];
      // With three messages already stored, `from` = 3 makes only the fourth and later ones count.
      for (std::size_t i = from; i < messages.size(); ++i) {
        if (match(messages[i])) return true;
      }
      return false;
    });
  }
  bool wait_for_kind(std::uint64_t channel, std::string_view kind,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // Looking up a key in a const object requires it to exist, so each message scanned must have a
    // `kind`.
    return wait_for(
        channel, [&](const nlohmann::json& m) { return m["kind"] == kind; }, timeout);
  }
  int count_kind(std::uint64_t channel, std::string_view kind) {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const auto& message : messages_[channel]) n += message["kind"] == kind ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, std::vector<nlohmann::json>> messages_;
};

}  // namespace velandro::test_support
