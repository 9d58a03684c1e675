#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

namespace velandro {

// Carries channel messages to the page that created the channel, in the order sent. send()
// may be called from any thread and answers false once that page is gone (reloaded, crashed,
// closed), so streams stop instead of running for nobody.
class ChannelPort {
 public:
  virtual ~ChannelPort() = default;
  virtual bool send(std::uint64_t channel, const nlohmann::json& message) = 0;
};

// A page-created event channel received as a command argument.
class EventChannel {
 public:
  EventChannel(std::shared_ptr<ChannelPort> port, std::uint64_t id)
      : port_(std::move(port)), id_(id) {}

  // Every message is a JSON object with a string field "kind".
  bool send(const nlohmann::json& message) const { return port_ && port_->send(id_, message); }
  std::uint64_t id() const noexcept { return id_; }

 private:
  std::shared_ptr<ChannelPort> port_;
  std::uint64_t id_;
};

}  // namespace velandro
