#pragma once

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "command/call_reply.hpp"

namespace velandro::test_support {

// Collects the answers of one call, from whatever thread gives them; a call must get exactly one.
class RecordingReply final : public ReplyPort {
 public:
  void answer(Answer answer) override {
    std::lock_guard<std::mutex> hold(mutex_);
    ++count_;
    answer_ = std::move(answer);
    done_.notify_all();
  }
  Answer wait_answer() {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return answer_.has_value(); });
    return *answer_;
  }
  // The answer as the transports carry it.
  nlohmann::json wait() { return wait_answer().envelope(); }
  int count() {
    std::lock_guard<std::mutex> hold(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Answer> answer_;
  int count_ = 0;
};

}  // namespace velandro::test_support
