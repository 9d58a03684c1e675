/*
 * Builds the three kinds of answer and delivers one of them to the transport. resolve, reject and
 * refuse end in send, which takes the port out of the reply. An empty port marks the call as
 * answered or moved away, so the destructor then stays quiet.
 */
#include "command/call_reply.hpp"

#include <utility>

namespace velandro {

Answer Answer::of_value(nlohmann::json value) {
  Answer a;
  a.kind = Kind::value;
  a.value = std::move(value);
  return a;
}

Answer Answer::of_error(HostError error) {
  Answer a;
  a.kind = Kind::host_error;
  a.error = error;
  return a;
}

Answer Answer::of_message(std::string message) {
  Answer a;
  a.kind = Kind::message;
  a.message = std::move(message);
  return a;
}

nlohmann::json Answer::envelope() const {
  switch (kind) {
    case Kind::value:
      return {{"ok", true}, {"value", value}};
    case Kind::host_error:
      return {{"ok", false}, {"error", std::string(host_error_value(error))}};
    case Kind::message:
      break;
  }
  return {{"ok", false}, {"message", message}};
}

CallReply::CallReply(std::string command, std::shared_ptr<ReplyPort> port)
    : command_(std::move(command)), port_(std::move(port)) {}

CallReply& CallReply::operator=(CallReply&& other) noexcept {
  if (this != &other) {
    // A pending call about to be overwritten is answered first, while command_ still holds its own
    // name.
    if (port_) send(Answer::of_message("Command " + command_ + " ended without an answer"));
    command_ = std::move(other.command_);
    port_ = std::exchange(other.port_, nullptr);
  }
  return *this;
}

CallReply::~CallReply() {
  if (port_) send(Answer::of_message("Command " + command_ + " ended without an answer"));
}

void CallReply::resolve(nlohmann::json value) { send(Answer::of_value(std::move(value))); }

void CallReply::reject(HostError error) { send(Answer::of_error(error)); }

void CallReply::refuse(std::string message) { send(Answer::of_message(std::move(message))); }

void CallReply::send(Answer answer) {
  // The port is cleared before answer runs, so neither a throw nor a call back into this reply can
  // lead to a second answer.
  auto port = std::exchange(port_, nullptr);
  if (!port) return;  // already answered: a second answer is dropped
  // The destructor and the noexcept assignment come through here, where an escaping exception
  // would terminate the program.
  try {
    port->answer(std::move(answer));
  } catch (...) {
    // A transport that cannot deliver has lost its page; nothing is left to answer.
  }
}

}  // namespace velandro
