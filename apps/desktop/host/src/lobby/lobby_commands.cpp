/*
 * Handles the page's open, send and close requests around the single connection slot. Each command
 * checks its arguments and the app's services before it locks the slot, so a request refused there
 * changes nothing. Closing works through ownership: destroying a LobbyConnection closes its queue,
 * which tells the connection task to finish. The connection id ties send and close to the
 * connection they were meant for, so a late request cannot touch its successor.
 */
#include "lobby/lobby_commands.hpp"

#include "backend/backend.hpp"
#include "common/runtime.hpp"
#include "lobby/lobby.hpp"
#include "lobby/lobby_connection_task.hpp"
#include "lobby/lobby_frames.hpp"
#include "vault/ingest_session.hpp"

namespace velandro {
namespace {

// Looks up the handle under "access_token" in a frame's payload and exchanges it through the
// vault; a payload that is no object, or a handle that is missing or not a string, is "invalid".
Result<SecretText> resolve_access_token(Vault& vault, const nlohmann::json& payload) {
  if (!payload.is_object()) return HostError::invalid;
  auto handle = payload.find("access_token");
  if (handle == payload.end() || !handle->is_string()) return HostError::invalid;
  return access_token_for(vault, handle->get_ref<const std::string&>());
}

}  // namespace

void lobby_open_command(CommandCall call) {
  Args args = call.read();
  auto id_text = args.string("id");
  if (!id_text) return call.reply.refuse(id_text.error().message);
  auto events = args.channel("events");
  if (!events) return call.reply.refuse(events.error().message);
  auto id = parse_uuid(*id_text);
  if (!id) return call.reply.reject(HostError::invalid);
  HostApp* app = call.app;
  if (app == nullptr || app->lobby == nullptr || app->backend == nullptr || app->runtime == nullptr)
    return call.reply.reject(HostError::busy);
  auto address = lobby_socket_url(app->backend->project());
  if (!address) return call.reply.reject(HostError::invalid);

  // The slot and the task share this queue; frames sent while the task is still connecting wait in
  // it, up to its capacity.
  auto queue = std::make_shared<FrameQueue>(app->runtime->executor(), kLobbyQueueCapacity);
  // Declared outside the locked block so that the old connection outlives the lock and its queue
  // is closed after the slot is free again.
  std::optional<LobbyConnection> previous;
  {
    auto slot = app->lobby->slot().lock();
    if (!slot) return call.reply.reject(HostError::busy);
    previous = std::move(**slot);
    **slot = LobbyConnection{*id, FrameSender(queue), std::nullopt};
  }
  previous.reset();  // its task closes and sends "closed" on its own channel
  start_lobby_connection_task(app->runtime->executor(), std::move(*address), std::move(queue),
                              std::move(events).value(), app->lobby->options());
  call.reply.resolve(nullptr);
}

void lobby_send_command(CommandCall call) {
  Args args = call.read();
  auto id_text = args.string("id");
  if (!id_text) return call.reply.refuse(id_text.error().message);
  auto data = args.string("data");
  if (!data) return call.reply.refuse(data.error().message);
  auto id = parse_uuid(*id_text);
  if (!id) return call.reply.reject(HostError::invalid);
  HostApp* app = call.app;
  if (app == nullptr || app->lobby == nullptr || app->vault == nullptr)
    return call.reply.reject(HostError::busy);
  Vault& vault = *app->vault;

  // Held to the end of the command, so the connection, its joined topic and the queued frame stay
  // consistent with one another.
  auto slot = app->lobby->slot().lock();
  if (!slot) return call.reply.reject(HostError::busy);
  auto& connection = **slot;
  // An empty slot or another id means the page's connection has been closed or replaced since.
  if (!connection || connection->id != *id) return call.reply.reject(HostError::cancelled);
  auto frame = rebuild_outgoing_frame(
      *data, connection->joined_topic,
      [&vault](const nlohmann::json& payload) { return resolve_access_token(vault, payload); });
  if (!frame) return call.reply.reject(frame.error());
  // The joined topic changes only with a frame that is on its way.
  if (!connection->sender.try_send(std::move(frame->text)))
    return call.reply.reject(HostError::busy);
  connection->joined_topic = std::move(frame->joined_topic);
  call.reply.resolve(nullptr);
}

void lobby_close_command(CommandCall call) {
  Args args = call.read();
  auto id_text = args.string("id");
  if (!id_text) return call.reply.refuse(id_text.error().message);
  auto id = parse_uuid(*id_text);
  if (!id) return call.reply.reject(HostError::invalid);
  HostApp* app = call.app;
  if (app == nullptr || app->lobby == nullptr) return call.reply.reject(HostError::busy);
  // Destroyed when the function returns, after the lock is released and the reply is given; that
  // is what closes the queue.
  std::optional<LobbyConnection> closing;
  {
    auto slot = app->lobby->slot().lock();
    if (!slot) return call.reply.reject(HostError::busy);
    // exchange leaves the slot truly empty, whereas moving from the optional would leave it
    // holding a moved-from connection.
    if (**slot && (**slot)->id == *id) closing = std::exchange(**slot, std::nullopt);
  }
  call.reply.resolve(nullptr);
}

}  // namespace velandro
