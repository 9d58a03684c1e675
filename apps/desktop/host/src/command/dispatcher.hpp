#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "command/page_json.hpp"

namespace velandro {

// Maps a command name to its body and runs it in its mode. Runs on the main thread; holds no
// lock and never waits for a task. Every call is answered exactly once.
class Dispatcher {
 public:
  Dispatcher(std::span<const CommandSpec> table, HostApp& app);

  // Refuses an unknown name as not found, then arguments nested deeper than the page limit
  // (for every command, before any body runs), then arguments that are not an object (unless
  // the command reads none).
  void dispatch(std::string name, nlohmann::json args, std::shared_ptr<ReplyPort> reply,
                std::shared_ptr<ChannelPort> channels);

  // A raw message from a transport: the JSON text {"cmd": name, "args": {..}}, read without
  // recursion. A message that is not such an object is refused with a plain-text message.
  void dispatch_message(std::string_view text, std::shared_ptr<ReplyPort> reply,
                        std::shared_ptr<ChannelPort> channels);

 private:
  const CommandSpec* find(std::string_view name) const;
  void dispatch_read(std::string name, nlohmann::json args, PageJsonNotes notes,
                     std::shared_ptr<ReplyPort> reply, std::shared_ptr<ChannelPort> channels);

  std::span<const CommandSpec> table_;
  HostApp& app_;
};

}  // namespace velandro
