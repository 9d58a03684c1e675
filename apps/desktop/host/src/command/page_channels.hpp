#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "command/event_channel.hpp"
#include "common/main_thread.hpp"

namespace velandro {

// The channels of the pages a web view shows. Each page is one generation; a new load or a
// crashed web process ends it, and every channel of an ended page refuses further messages.
// Messages travel through the main thread's queue, so a channel's messages reach the page in
// the order they were sent, numbered from 0.
class PageChannels : public std::enable_shared_from_this<PageChannels> {
 public:
  // Hands one message to the page; runs on the main thread.
  using Deliver =
      std::function<void(std::uint64_t channel, std::uint64_t seq, const nlohmann::json& message)>;

  static std::shared_ptr<PageChannels> create(MainThread& main_thread, Deliver deliver);

  std::uint64_t generation() const;
  // Ends the current page; a new one begins.
  void begin_generation();

  // The port through which commands called by the current page send on its channels.
  std::shared_ptr<ChannelPort> port();

  // False when the page of `generation` is gone or the main thread takes no more work.
  bool send(std::uint64_t generation, std::uint64_t channel, const nlohmann::json& message);

 private:
  PageChannels(MainThread& main_thread, Deliver deliver);

  MainThread& main_thread_;
  Deliver deliver_;
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 1;
  std::map<std::uint64_t, std::uint64_t> next_seq_;
};

}  // namespace velandro
