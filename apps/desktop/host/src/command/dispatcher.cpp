#include "command/dispatcher.hpp"

#include "common/runtime.hpp"

namespace velandro {
namespace {

// A body that throws loses its call object while unwinding, and with it the reply, which then
// answers a plain failure. Nothing escapes into the event loop or a worker thread.
void run_body(const CommandBody& body, CommandCall call) {
  try {
    body(std::move(call));
  } catch (...) {
  }
}

}  // namespace

Dispatcher::Dispatcher(std::span<const CommandSpec> table, HostApp& app)
    : table_(table), app_(app) {}

const CommandSpec* Dispatcher::find(std::string_view name) const {
  for (const auto& spec : table_) {
    if (spec.name.size() == name.size() && spec.name == name) return &spec;
  }
  return nullptr;
}

void Dispatcher::dispatch(std::string name, nlohmann::json args, std::shared_ptr<ReplyPort> reply,
                          std::shared_ptr<ChannelPort> channels,
                          std::vector<RepeatedMember> repeated) {
  CallReply call_reply(name, std::move(reply));
  const CommandSpec* spec = find(name);
  if (spec == nullptr) {
    call_reply.refuse(command_not_found_message(name));
    return;
  }
  CommandCall call{std::move(name),     std::move(args), std::move(call_reply),
                   std::move(channels), &app_,           std::move(repeated)};
  if (spec->mode == CommandMode::immediate || app_.runtime == nullptr) {
    run_body(spec->body, std::move(call));
    return;
  }
  // The task owns the call; if the runtime drops it unrun, the reply answers a plain failure.
  auto shared_call = std::make_shared<CommandCall>(std::move(call));
  const CommandBody* body = &spec->body;
  app_.runtime->spawn([body, shared_call] { run_body(*body, std::move(*shared_call)); });
}

void Dispatcher::dispatch_message(std::string_view text, std::shared_ptr<ReplyPort> reply,
                                  std::shared_ptr<ChannelPort> channels) {
  std::vector<RepeatedMember> repeated;
  nlohmann::json message = parse_message_noting_repeats(text, repeated);
  if (message.is_discarded() || !message.is_object()) {
    CallReply(std::string{}, std::move(reply))
        .refuse("invalid IPC message: expected a JSON object");
    return;
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    CallReply(std::string{}, std::move(reply)).refuse("invalid IPC message: missing command name");
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) {
      CallReply(cmd->get<std::string>(), std::move(reply))
          .refuse("invalid args: expected an object of named arguments");
      return;
    }
    args = std::move(*it);
  }
  dispatch(cmd->get<std::string>(), std::move(args), std::move(reply), std::move(channels),
           std::move(repeated));
}

}  // namespace velandro
