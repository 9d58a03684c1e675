/*
 * Binds each command name to its handler and to the way it is run, in one constant table that the
 * dispatcher receives at start-up together with the application's state. Two commands run in
 * immediate mode, the rest as tasks.
 */
#include "main/command_table.hpp"

#include <array>

#include "backend/call_commands.hpp"
#include "ble/ble_commands.hpp"
#include "shell/desktop_commands.hpp"
#include "shell/file_commands.hpp"
#include "shell/platform_command.hpp"
#include "store/local_store_command.hpp"
#include "vault/secret_commands.hpp"

namespace velandro {

std::span<const CommandSpec> command_table() {
  // Built on the first call and kept until the process ends, so the returned span stays valid for
  // its holders. The size must grow with each added row: a surplus row does not compile, while a
  // missing one leaves a default entry at the end. Rows without a fourth value take that member's
  // default.
  static const std::array<CommandSpec, 18> table = {{
      {"desktop_platform", CommandMode::immediate, desktop_platform_command, CommandArgs::none},
      {"local_store", CommandMode::task, local_store_command},
      {"confirm_action", CommandMode::task, confirm_action_command},
      {"open_link", CommandMode::task, open_link_command},
      {"privacy_settings", CommandMode::task, privacy_settings_command},
      {"keep_awake", CommandMode::task, keep_awake_command},
      {"import_training", CommandMode::task, import_training_command},
      {"save_calendar", CommandMode::task, save_calendar_command},
      {"save_fit", CommandMode::task, save_fit_command},
      {"save_backup_fit", CommandMode::task, save_backup_fit_command},
      {"share_invitation", CommandMode::task, share_invitation_command},
      {"ble_open", CommandMode::task, ble_open_command},
      {"ble_operation", CommandMode::task, ble_operation_command},
      {"rider_call", CommandMode::task, rider_call_command},
      {"cancel_call", CommandMode::immediate, cancel_call_command},
      {"secret_read", CommandMode::task, secret_read_command},
      {"secret_write", CommandMode::task, secret_write_command},
      {"secret_remove", CommandMode::task, secret_remove_command},
  }};
  return table;
}

}  // namespace velandro
