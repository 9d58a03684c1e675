#include <array>

#include "main/command.hpp"
#include "shell/platform_command.hpp"
#include "store/local_store_command.hpp"

namespace velandro {

std::span<const CommandSpec> command_table() {
  static const std::array<CommandSpec, 2> table = {{
      {"desktop_platform", CommandMode::immediate, desktop_platform_command},
      {"local_store", CommandMode::task, local_store_command},
  }};
  return table;
}

}  // namespace velandro
