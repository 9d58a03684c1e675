#include <array>

#include "ble/ble_commands.hpp"
#include "main/command.hpp"
#include "shell/platform_command.hpp"

namespace velandro {

std::span<const CommandSpec> command_table() {
  static const std::array<CommandSpec, 3> table = {{
      {"desktop_platform", CommandMode::immediate, desktop_platform_command},
      {"ble_open", CommandMode::task, ble_open_command},
      {"ble_operation", CommandMode::task, ble_operation_command},
  }};
  return table;
}

}  // namespace velandro
