#pragma once

#include "command/command.hpp"

namespace velandro {

// The page's realtime socket, three immediate commands on the main thread. Each holds the Lobby
// lock only for its in-memory work; lobby_send takes the Vault lock briefly inside it to resolve
// a handle (Lobby, then Vault), and hands its frame to the queue without waiting.

// lobby_open {id, events}: replaces the slot with a new connection (the old one closes and sends
// "closed" on its own channel) and starts its task. null, or "invalid" for a bad id or address,
// "busy" for a poisoned lock.
void lobby_open_command(CommandCall call);

// lobby_send {id, data}: one page frame, rebuilt and queued. "cancelled" when the slot is empty
// or holds another id; "invalid" or "credential" from the frame; "busy" for a poisoned lock, a
// full queue or an ended task.
void lobby_send_command(CommandCall call);

// lobby_close {id}: empties the slot when it holds this id; another id is no error.
void lobby_close_command(CommandCall call);

}  // namespace velandro
