#include "ble/ble_commands.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "ble/ble_bounded.hpp"
#include "ble/ble_executor.hpp"
#include "ble/ble_tasks.hpp"
#include "ble/ble_teardown.hpp"
#include "common/runtime.hpp"

namespace velandro {
namespace {

using boost::asio::awaitable;

ArgResult<Uuid> read_owner(const Args& args) {
  auto text = args.string("owner");
  if (!text) return text.error();
  auto owner = parse_uuid(*text);
  if (!owner)
    return args.invalid(
        "owner",
        "invalid UUID " + nlohmann::json(shown_prefix(*text))
                              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return *owner;
}

struct OpenedAdapter {
  std::shared_ptr<BleAdapter> adapter;
  std::string word;
};

awaitable<OpenedAdapter> open_adapter(BleCentral* central, const BleTimeouts& timeouts) {
  if (central == nullptr) co_return OpenedAdapter{nullptr, "unsupported"};
  BleStart<std::shared_ptr<BleAdapter>> first_adapter_call = [central](auto done) {
    central->first_adapter(std::move(done));
  };
  auto answer = co_await bounded_raw<std::shared_ptr<BleAdapter>>(timeouts.open_adapter,
                                                                  std::move(first_adapter_call));
  if (answer && answer->ok() && answer->value())
    co_return OpenedAdapter{answer->value(), "unknown"};
  if (answer && !answer->ok() && answer->error() == BleFailure::unauthorized)
    co_return OpenedAdapter{nullptr, "unauthorized"};
  co_return OpenedAdapter{nullptr, "unsupported"};
}

awaitable<void> open_session(CommandCall call, Uuid owner, EventChannel events) {
  BleBridge* bridge = call.app->ble;
  auto current = co_await bridge->current().lock();
  if (!current) co_return call.reply.reject(HostError::busy);
  if (auto previous = std::exchange(**current, nullptr))
    co_await close_ble_sessions(std::move(previous));

  const BleTimeouts& timeouts = bridge->timeouts();
  OpenedAdapter opened = co_await open_adapter(call.app->ble_central, timeouts);
  auto session = std::make_shared<BleOwnerSession>(opened.word, owner, opened.adapter,
                                                   std::move(events), timeouts);
  if (session->adapter) {
    auto adapter = session->adapter;
    BleStart<std::shared_ptr<BleEventStream>> open_events_call = [adapter](auto done) {
      adapter->open_events(std::move(done));
    };
    auto stream = co_await bounded<std::shared_ptr<BleEventStream>>(timeouts.adapter_events,
                                                                    std::move(open_events_call));
    if (stream && *stream) {
      auto task = std::make_shared<BleEventTask>(session, *stream, call.app->runtime->executor());
      if (auto links = session->links.lock()) (*links)->event_task = task;
      task->start();
    }
  }
  **current = std::move(session);
  call.reply.resolve(nullptr);
}

awaitable<void> run_operation(CommandCall call, Uuid owner, Operation operation) {
  BleBridge* bridge = call.app->ble;
  std::shared_ptr<BleOwnerSession> session;
  {
    auto current = co_await bridge->current().lock();
    if (!current) co_return call.reply.reject(HostError::busy);
    if (!**current || !((**current)->owner == owner))
      co_return call.reply.reject(HostError::cancelled);
    if (std::holds_alternative<ble_op::Close>(operation)) {
      auto closing = std::exchange(**current, nullptr);
      co_await close_ble_sessions(std::move(closing));
      co_return call.reply.resolve(nullptr);
    }
    session = **current;
  }
  call.reply.settle(co_await run_ble_operation(std::move(session), std::move(operation)));
}

// Runs a bridge task on the runtime. A task that throws or is dropped unrun loses its call,
// whose reply then answers a plain failure.
void spawn_task(Runtime& runtime, awaitable<void> task) {
  boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::detached);
}

}  // namespace

void ble_open_command(CommandCall call) {
  Args args = call.read();
  auto owner = read_owner(args);
  if (!owner) return call.reply.refuse(owner.error().message);
  auto events = args.channel("events");
  if (!events) return call.reply.refuse(events.error().message);
  if (call.app->ble == nullptr || call.app->runtime == nullptr)
    return call.reply.reject(HostError::ble);
  Runtime& runtime = *call.app->runtime;
  spawn_task(runtime, open_session(std::move(call), *owner, std::move(*events)));
}

void ble_operation_command(CommandCall call) {
  Args args = call.read();
  auto owner = read_owner(args);
  if (!owner) return call.reply.refuse(owner.error().message);
  auto request = args.strict_object("request");
  if (!request) return call.reply.refuse(request.error().message);
  auto operation = parse_operation(args, **request);
  if (!operation) return call.reply.refuse(operation.error().message);
  if (call.app->ble == nullptr || call.app->runtime == nullptr)
    return call.reply.reject(HostError::cancelled);
  Runtime& runtime = *call.app->runtime;
  spawn_task(runtime, run_operation(std::move(call), *owner, std::move(*operation)));
}

}  // namespace velandro
