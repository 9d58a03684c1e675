#pragma once

#include "command/command.hpp"

namespace velandro {

// One training file chosen in the native open dialog: {name, data} or null when dismissed.
void import_training_command(CommandCall call);
// The save commands: each checks what it is given, then saves through the native dialog.
void save_calendar_command(CommandCall call);
void save_fit_command(CommandCall call);
void save_backup_fit_command(CommandCall call);
void share_invitation_command(CommandCall call);

}  // namespace velandro
