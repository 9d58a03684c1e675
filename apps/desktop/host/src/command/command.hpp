#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "command/args.hpp"
#include "command/call_reply.hpp"
#include "command/event_channel.hpp"
#include "command/host_app.hpp"

namespace velandro {

// Immediate commands run on the main thread before dispatch returns; task commands run as
// detached tasks on the runtime.
enum class CommandMode { immediate, task };

// One call as a body receives it. The body owns the reply and answers through it, now or
// later from another thread.
struct CommandCall {
  std::string name;
  nlohmann::json args;
  CallReply reply;
  std::shared_ptr<ChannelPort> channels;
  HostApp* app = nullptr;
  // What reading the page's text noticed (repeated keys), for the strict readers.
  PageJsonNotes notes;

  Args read() const { return Args(name, args, channels, &notes); }
};

using CommandBody = std::function<void(CommandCall)>;

// Whether a command reads named arguments; one that reads none answers whatever it is sent.
enum class CommandArgs { named, none };

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  CommandBody body;
  CommandArgs args = CommandArgs::named;
};

}  // namespace velandro
