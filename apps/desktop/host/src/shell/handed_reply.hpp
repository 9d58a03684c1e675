#pragma once

#include <utility>

#include "command/call_reply.hpp"

namespace velandro {

// A call's reply while it travels between threads (task, main thread, blocking pool). If the
// last holder drops it unanswered (a hand-over that never ran), it answers its fallback kind:
// the command's own outcome for "no answer came" rather than the framework's plain failure.
class HandedReply {
 public:
  HandedReply(CallReply reply, HostError fallback)
      : reply_(std::move(reply)), fallback_(fallback) {}
  HandedReply(const HandedReply&) = delete;
  HandedReply& operator=(const HandedReply&) = delete;
  ~HandedReply() { answer_fallback(); }

  CallReply& operator*() { return reply_; }
  CallReply* operator->() { return &reply_; }

  void answer_fallback() {
    if (!reply_.answered()) reply_.reject(fallback_);
  }

 private:
  CallReply reply_;
  HostError fallback_;
};

}  // namespace velandro
