#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "main/call_reply.hpp"

namespace velandro {

// A call's reply while it travels between threads (task, main thread, blocking pool). If the
// last holder drops it unanswered (a hand-over that never ran), it answers its fallback: the
// command's own outcome for "no answer came" rather than the framework's plain failure.
class HandedReply {
 public:
  HandedReply(CallReply reply, HostError fallback)
      : reply_(std::move(reply)), fallback_error_(fallback) {}
  HandedReply(CallReply reply, nlohmann::json fallback)
      : reply_(std::move(reply)), fallback_value_(std::move(fallback)) {}
  HandedReply(const HandedReply&) = delete;
  HandedReply& operator=(const HandedReply&) = delete;
  ~HandedReply() { answer_fallback(); }

  CallReply& operator*() { return reply_; }
  CallReply* operator->() { return &reply_; }

  void answer_fallback() {
    if (reply_.answered()) return;
    if (fallback_error_) {
      reply_.reject(*fallback_error_);
    } else {
      reply_.resolve(fallback_value_);
    }
  }

 private:
  CallReply reply_;
  std::optional<HostError> fallback_error_;
  nlohmann::json fallback_value_;
};

}  // namespace velandro
