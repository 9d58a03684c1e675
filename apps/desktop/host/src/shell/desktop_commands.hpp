#pragma once

#include "command/command.hpp"

namespace velandro {

// A native confirmation box owned by the main window; true when the accept button was chosen.
void confirm_action_command(CommandCall call);
// Opens one of the allowed web pages in the default browser, without waiting for it.
void open_link_command(CommandCall call);
// Opens the desktop's Bluetooth or microphone settings.
void privacy_settings_command(CommandCall call);
// Holds or releases the main thread's keep-awake request.
void keep_awake_command(CommandCall call);

}  // namespace velandro
