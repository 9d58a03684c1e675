#include "backend/call_commands.hpp"

#include <mutex>

#include "backend/request_gate.hpp"
#include "common/runtime.hpp"
#include "common/uuid.hpp"

namespace velandro {
namespace {

constexpr std::size_t kInlineReplyBytes = 64 * 1024;

// The race between the client's answer and the cancel signal: the first to settle answers the
// page, the other finds nothing left to do.
class CallRace {
 public:
  CallRace(CallReply reply, HttpEngine& client) : reply_(std::move(reply)), client_(client) {}

  // The cancel signal: abandons the exchange at once (its connection is dropped).
  void cancel() {
    std::optional<std::uint64_t> transfer;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (settled_) return;
      settled_ = true;
      cancelled_ = true;
      transfer = transfer_;
    }
    if (transfer) client_.cancel(*transfer);
    reply_.reject(HostError::cancelled);
  }

  // Records the client's id; a cancel that came first abandons it now.
  void started(std::uint64_t transfer) {
    bool abandon = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      transfer_ = transfer;
      abandon = cancelled_;
    }
    if (abandon) client_.cancel(transfer);
  }

  // True for the one caller that gets to answer.
  bool settle() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (settled_) return false;
    settled_ = true;
    return true;
  }
  bool settled() {
    std::lock_guard<std::mutex> hold(mutex_);
    return settled_;
  }
  CallReply& reply() { return reply_; }

 private:
  std::mutex mutex_;
  bool settled_ = false;
  bool cancelled_ = false;
  std::optional<std::uint64_t> transfer_;
  CallReply reply_;
  HttpEngine& client_;
};

}  // namespace

void rider_call_command(CommandCall call) {
  Args args = call.read();
  auto id_text = args.string("id");
  if (!id_text) return call.reply.refuse(id_text.error().message);
  auto request_arg = call.args.find("request");
  if (request_arg == call.args.end())
    return call.reply.refuse(
        args.invalid("request", "command rider_call missing required key request").message);
  // The parsed value keeps the last of a repeated member; reading the raw text saw it.
  if (auto repeated = call.notes.duplicate_keys.find("request");
      repeated != call.notes.duplicate_keys.end())
    return call.reply.refuse(
        args.invalid("request", "duplicate field `" + repeated->second + "`").message);
  auto request = parse_rider_request(*request_arg);
  if (!request) return call.reply.refuse(args.invalid("request", request.error()).message);
  auto id = parse_uuid(*id_text);
  if (!id) return call.reply.reject(HostError::invalid);
  HostApp* app = call.app;
  if (app == nullptr || app->backend == nullptr || app->vault == nullptr)
    return call.reply.reject(HostError::network);
  Backend& backend = *app->backend;
  Vault& vault = *app->vault;

  auto race = std::make_shared<CallRace>(std::move(call.reply), backend.client());
  auto ticket = backend.pending().insert(*id, [race] { race->cancel(); });
  if (!ticket) {
    if (race->settle()) race->reply().reject(ticket.error());
    return;
  }
  auto finish = [&backend, id = *id, ticket = *ticket](const std::shared_ptr<CallRace>& race,
                                                       Result<nlohmann::json> outcome) {
    backend.pending().remove(id, ticket);
    if (!race->settle()) return;
    if (outcome) {
      race->reply().resolve(std::move(outcome).value());
    } else {
      race->reply().reject(outcome.error());
    }
  };

  auto gated = gate_call(backend, vault, *request);
  if (!gated) return finish(race, gated.error());
  if (race->settled()) return backend.pending().remove(*id, ticket.value());  // cancelled already

  auto shared_call = std::make_shared<GatedCall>(std::move(gated).value());
  HttpRequest http = std::move(shared_call->http);
  Runtime* runtime = app->runtime;
  auto done = [race, shared_call, runtime, &vault, finish](Result<HttpReply> answer) mutable {
    // A small answer is put in the page's form right on the client's thread; a large one is
    // encoded on the runtime, so other exchanges do not wait behind it.
    const bool small = !answer || answer->body.size() <= kInlineReplyBytes;
    auto complete = [race, shared_call, &vault, finish, answer = std::move(answer)]() mutable {
      finish(race, finish_call(vault, *shared_call, std::move(answer)));
    };
    if (small || runtime == nullptr) {
      complete();
    } else {
      runtime->spawn(std::move(complete));
    }
  };
  // A logout ends the handle's use once it is handed to the client, whatever comes back: a
  // failed or cancelled logout must not leave a usable handle behind.
  if (auto forgotten = forget_logout_handle(vault, *shared_call); !forgotten)
    return finish(race, forgotten.error());
  race->started(backend.client().start(std::move(http), std::move(done)));
}

void cancel_call_command(CommandCall call) {
  Args args = call.read();
  auto id_text = args.string("id");
  if (!id_text) return call.reply.refuse(id_text.error().message);
  auto id = parse_uuid(*id_text);
  if (!id) return call.reply.reject(HostError::invalid);
  if (call.app == nullptr || call.app->backend == nullptr)
    return call.reply.reject(HostError::busy);
  call.reply.settle(call.app->backend->pending().cancel(*id));
}

}  // namespace velandro
