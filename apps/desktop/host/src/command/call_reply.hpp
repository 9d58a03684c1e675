#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/host_error.hpp"
#include "common/result.hpp"

namespace velandro {

// One call's outcome: a JSON value, a HostError kind, or a plain-text framework message
// (unknown command, unreadable arguments, a call that ended without an answer).
struct Answer {
  enum class Kind { value, host_error, message };
  Kind kind = Kind::value;
  nlohmann::json value;
  HostError error = HostError::invalid;
  std::string message;

  static Answer of_value(nlohmann::json value);
  static Answer of_error(HostError error);
  static Answer of_message(std::string message);

  // The envelope the transports carry: {"ok":true,"value":..}, {"ok":false,"error":"busy"}
  // or {"ok":false,"message":".."}. The page's bridge turns it into the promise outcome.
  nlohmann::json envelope() const;
};

// Where a transport receives the answer of one call. answer() may be called from any thread;
// the transport hands it to the thread its page lives on.
class ReplyPort {
 public:
  virtual ~ReplyPort() = default;
  virtual void answer(Answer answer) = 0;
};

// Answers one call exactly once. A reply dropped unanswered (a body that forgot, threw or was
// never run) answers a plain failure, never a silent success.
class CallReply {
 public:
  CallReply(std::string command, std::shared_ptr<ReplyPort> port);
  CallReply(CallReply&&) noexcept = default;
  CallReply& operator=(CallReply&&) noexcept;
  CallReply(const CallReply&) = delete;
  CallReply& operator=(const CallReply&) = delete;
  ~CallReply();

  void resolve(nlohmann::json value = nullptr);
  void reject(HostError error);
  void refuse(std::string message);

  template <class T>
  void settle(Result<T> result) {
    if (!result.ok()) return reject(result.error());
    if constexpr (std::is_same_v<T, Unit>) {
      resolve(nullptr);
    } else {
      resolve(nlohmann::json(std::move(result).value()));
    }
  }

  bool answered() const noexcept { return port_ == nullptr; }
  const std::string& command() const noexcept { return command_; }

 private:
  void send(Answer answer);

  std::string command_;
  std::shared_ptr<ReplyPort> port_;
};

}  // namespace velandro
