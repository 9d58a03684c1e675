#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "command/command.hpp"

namespace velandro {

// Maps a command name to its body and runs it in its mode. Runs on the main thread; holds no
// lock and never waits for a task. Every call is answered exactly once.
class Dispatcher {
 public:
  Dispatcher(std::span<const CommandSpec> table, HostApp& app);

  void dispatch(std::string name, nlohmann::json args, std::shared_ptr<ReplyPort> reply,
                std::shared_ptr<ChannelPort> channels, std::vector<RepeatedMember> repeated = {});

  // A raw message from a transport: the JSON text {"cmd": name, "args": {..}}. A message that
  // is not such an object is refused with a plain-text message.
  void dispatch_message(std::string_view text, std::shared_ptr<ReplyPort> reply,
                        std::shared_ptr<ChannelPort> channels);

 private:
  const CommandSpec* find(std::string_view name) const;

  std::span<const CommandSpec> table_;
  HostApp& app_;
};

}  // namespace velandro
