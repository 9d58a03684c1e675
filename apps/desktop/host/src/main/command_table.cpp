#include <array>

#include "main/command.hpp"
#include "shell/platform_command.hpp"

namespace velandro {

std::span<const CommandSpec> command_table() {
  static const std::array<CommandSpec, 1> table = {{
      {"desktop_platform", CommandMode::immediate, desktop_platform_command},
  }};
  return table;
}

}  // namespace velandro
