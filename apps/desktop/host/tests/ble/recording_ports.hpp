/*
 * Gives bridge tests the two endpoints a dispatched call needs: a channel port that records what
 * is sent to the page, and a reply that holds the answer to a call. Both may be filled from
 * another thread, so each guards its state with its own mutex and wakes waiters through a
 * condition variable. A test starts some work, waits with a time limit, then checks the copy it is
 * handed.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command/call_reply.hpp"
#include "command/event_channel.hpp"

namespace velandro::testing {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The page's channels: every message in order, and a switch for a page that is gone.
class RecordingChannels final : public ChannelPort {
 public:
  bool send(std::uint64_t, const Json& message) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (gone_) return false;
    messages_.push_back(message);
    changed_.notify_all();
    return true;
  }
  void set_gone(bool gone) {
    std::lock_guard<std::mutex> hold(mutex_);
    gone_ = gone;
  }
  std::vector<Json> messages() {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_;
  }
  std::vector<Json> of_kind(const std::string& kind) {
    std::vector<Json> out;
    // Filters a copy, so senders are not blocked meanwhile; a message without a kind counts as
    // having an empty one.
    for (auto& m : messages())
      if (m.value("kind", "") == kind) out.push_back(m);
    return out;
  }
  // Waits until a message satisfies `match`.
  std::optional<Json> wait_for(const std::function<bool(const Json&)>& match,
                               std::chrono::milliseconds limit = 2s) {
    std::unique_lock<std::mutex> hold(mutex_);
    std::optional<Json> found;
    // Messages already recorded count too, so clear() first to wait for a new one. `match` runs
    // with the mutex held and must not call back into this object.
    changed_.wait_for(hold, limit, [&] {
      for (const auto& m : messages_)
        if (match(m)) return (found = m).has_value();
      return false;
    });
    return found;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    messages_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> messages_;
  bool gone_ = false;
};

class PendingReply final : public ReplyPort {
 public:
  void answer(Answer answer) override {
    std::lock_guard<std::mutex> hold(mutex_);
    answer_ = std::move(answer);
    done_.notify_all();
  }
  Answer wait(std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> hold(mutex_);
    // A timeout yields a message answer instead of an exception, so the test fails at its own
    // comparison with readable text.
    if (!done_.wait_for(hold, limit, [&] { return answer_.has_value(); }))
      return Answer::of_message("no answer in time");
    return *answer_;
  }
  bool answered() {
    std::lock_guard<std::mutex> hold(mutex_);
    return answer_.has_value();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Answer> answer_;
};

}  // namespace velandro::testing
