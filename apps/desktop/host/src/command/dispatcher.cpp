/*
 * Takes a call from a name and JSON arguments, or from raw message text, to the body that answers
 * it. Both entry points meet in dispatch_read: dispatch derives the notes from the parsed value,
 * dispatch_message gets them from the reader. The call then runs in place or as a task on the
 * runtime.
 */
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
                          std::shared_ptr<ChannelPort> channels) {
  PageJsonNotes notes = page_json_notes(args);
  // page_json_notes looks only into objects, so this catches a deep array sent as the arguments.
  // The extra level is the outer container itself. The empty text means that no named argument is
  // to blame, and the refusal then says "args".
  if (!notes.too_deep && json_deeper_than(args, kMaxPageJsonDepth + 1)) notes.too_deep = "";
  dispatch_read(std::move(name), std::move(args), std::move(notes), std::move(reply),
                std::move(channels));
}

void Dispatcher::dispatch_read(std::string name, nlohmann::json args, PageJsonNotes notes,
                               std::shared_ptr<ReplyPort> reply,
                               std::shared_ptr<ChannelPort> channels) {
  // Created before the checks so that each early return has a reply to refuse through. The name is
  // copied because the lookup and the messages below still need it.
  CallReply call_reply(name, std::move(reply));
  const CommandSpec* spec = find(name);
  if (spec == nullptr) {
    call_reply.refuse(command_not_found_message(name));
    return;
  }
  if (notes.too_deep) {
    const std::string key = notes.too_deep->empty() ? "args" : *notes.too_deep;
    call_reply.refuse(
        Args(name, args, nullptr)
            .invalid(key, "nested deeper than " + std::to_string(kMaxPageJsonDepth) + " levels")
            .message);
    return;
  }
  if (!args.is_object()) {
    if (spec->args == CommandArgs::named) {
      call_reply.refuse("invalid args: expected an object of named arguments");
      return;
    }
    // A command that reads no arguments gets an empty object in place of whatever else was sent.
    args = nlohmann::json::object();
  }
  CommandCall call{std::move(name),     std::move(args), std::move(call_reply),
                   std::move(channels), &app_,           std::move(notes)};
  // Without a runtime, a task command runs in place on the calling thread too.
  if (spec->mode == CommandMode::immediate || app_.runtime == nullptr) {
    run_body(spec->body, std::move(call));
    return;
  }
  // The task owns the call; if the runtime drops it unrun, the reply answers a plain failure.
  auto shared_call = std::make_shared<CommandCall>(std::move(call));
  // The task keeps a pointer into the table, so the table must outlive the tasks. The call is
  // move-only because of its reply; holding it by shared_ptr keeps the lambda copyable.
  const CommandBody* body = &spec->body;
  app_.runtime->spawn([body, shared_call] { run_body(*body, std::move(*shared_call)); });
}

void Dispatcher::dispatch_message(std::string_view text, std::shared_ptr<ReplyPort> reply,
                                  std::shared_ptr<ChannelPort> channels) {
  PageJson read = read_page_json(text, "args");
  nlohmann::json& message = read.value;
  if (message.is_discarded() || !message.is_object()) {
    // No command name is known yet, so the reply carries an empty one.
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
  // Missing and null arguments both become {}, so {"cmd":"x"} and {"cmd":"x","args":null} act
  // alike.
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    args = std::move(*it);
  }
  dispatch_read(cmd->get<std::string>(), std::move(args), std::move(read.notes), std::move(reply),
                std::move(channels));
}

}  // namespace velandro
