#pragma once

#include "command/command.hpp"

namespace velandro {

// rider_call {id, request} (task): one backend request through the gate, cancellable by id.
// The task only checks, registers and hands the request to the client; the answer is given
// when the client finishes or the call is cancelled, whichever comes first. No thread waits
// for the network.
void rider_call_command(CommandCall call);

// cancel_call {id} (immediate): cancels a running call; an id that is not running is no error.
void cancel_call_command(CommandCall call);

}  // namespace velandro
