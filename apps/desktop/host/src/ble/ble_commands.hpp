#pragma once

#include "command/command.hpp"

namespace velandro {

// ble_open {owner, events}: replaces the current owner session; always answers null.
void ble_open_command(CommandCall call);
// ble_operation {owner, request}: one operation of the current owner's session.
void ble_operation_command(CommandCall call);

}  // namespace velandro
