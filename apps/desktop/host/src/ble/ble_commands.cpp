/*
 * Handles the page's two commands: one installs an owner session, the other runs an operation
 * against it. Both check their arguments before they touch the bridge: a malformed call is
 * refused, a well-formed one that can't be served is rejected with a HostError. The session sits
 * in one slot behind the bridge's lock, and its owner UUID ties an operation to the open that
 * created it.
 */
#include "ble/ble_commands.hpp"

#include "ble/ble_bounded.hpp"
#include "ble/ble_executor.hpp"
#include "ble/ble_tasks.hpp"
#include "ble/ble_teardown.hpp"
#include "common/runtime.hpp"

namespace velandro {
namespace {

ArgResult<Uuid> read_owner(const Args& args) {
  auto text = args.string("owner");
  if (!text) return text.error();
  auto owner = parse_uuid(*text);
  // The text comes from the page, so it is shortened and then quoted by the JSON dump, whose
  // replace handler keeps invalid UTF-8 from throwing.
  if (!owner)
    return args.invalid(
        "owner",
        "invalid UUID " + nlohmann::json(shown_prefix(*text))
                              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return *owner;
}

// The adapter is set only together with the word "unknown"; the other words come with a null
// adapter.
struct OpenedAdapter {
  std::shared_ptr<BleAdapter> adapter;
  std::string word;
};

OpenedAdapter open_adapter(BleCentral* central, const BleTimeouts& timeouts) {
  if (central == nullptr) return {nullptr, "unsupported"};
  auto answer = bounded_raw<std::shared_ptr<BleAdapter>>(
      timeouts.open_adapter, [&](auto done) { central->first_adapter(std::move(done)); });
  if (answer && answer->ok() && answer->value()) return {answer->value(), "unknown"};
  if (answer && !answer->ok() && answer->error() == BleFailure::unauthorized)
    return {nullptr, "unauthorized"};
  return {nullptr, "unsupported"};
}

}  // namespace

void ble_open_command(CommandCall call) {
  Args args = call.read();
  auto owner = read_owner(args);
  if (!owner) return call.reply.refuse(owner.error().message);
  auto events = args.channel("events");
  if (!events) return call.reply.refuse(events.error().message);
  BleBridge* bridge = call.app->ble;
  if (bridge == nullptr) return call.reply.reject(HostError::ble);

  auto current = bridge->current().lock();
  if (!current) return call.reply.reject(HostError::busy);
  // The old session leaves the slot before the new adapter is opened, so operations of the old
  // owner can't reach it again.
  if (auto previous = std::exchange(**current, nullptr)) close_ble_sessions(*previous);

  const BleTimeouts& timeouts = bridge->timeouts();
  OpenedAdapter opened = open_adapter(call.app->ble_central, timeouts);
  auto session = std::make_shared<BleOwnerSession>(opened.word, *owner, opened.adapter,
                                                   std::move(*events), timeouts);
  // A missing adapter, runtime or event stream is no error: the session is installed without an
  // event task and the command still answers null.
  if (session->adapter && call.app->runtime != nullptr) {
    auto adapter = session->adapter;
    auto stream = bounded<std::shared_ptr<BleEventStream>>(
        timeouts.adapter_events, [&](auto done) { adapter->open_events(std::move(done)); });
    if (stream && *stream) {
      auto task = std::make_shared<BleEventTask>(session, *stream, call.app->runtime->executor());
      if (auto links = session->links.lock()) (*links)->event_task = task;
      task->start();
    }
  }
  **current = std::move(session);
  call.reply.resolve(nullptr);
}

void ble_operation_command(CommandCall call) {
  Args args = call.read();
  auto owner = read_owner(args);
  if (!owner) return call.reply.refuse(owner.error().message);
  auto request = args.strict_object("request");
  if (!request) return call.reply.refuse(request.error().message);
  auto operation = parse_operation(args, **request);
  if (!operation) return call.reply.refuse(operation.error().message);
  BleBridge* bridge = call.app->ble;
  if (bridge == nullptr) return call.reply.reject(HostError::cancelled);

  std::shared_ptr<BleOwnerSession> session;
  {
    auto current = bridge->current().lock();
    if (!current) return call.reply.reject(HostError::busy);
    // An operation meant for a replaced session is cancelled here instead of acting on the new
    // one.
    if (!**current || !((**current)->owner == *owner))
      return call.reply.reject(HostError::cancelled);
    // Close is handled here because it has to empty the slot while the lock is held.
    if (std::holds_alternative<ble_op::Close>(*operation)) {
      auto closing = std::exchange(**current, nullptr);
      close_ble_sessions(*closing);
      return call.reply.resolve(nullptr);
    }
    // The copy keeps the session alive after the lock is released, so a slow operation doesn't
    // block a new open or a close.
    session = **current;
  }
  call.reply.settle(run_ble_operation(*session, *operation));
}

}  // namespace velandro
