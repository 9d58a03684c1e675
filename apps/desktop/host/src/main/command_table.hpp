#pragma once

#include <span>

#include "command/command.hpp"

namespace velandro {

// The application's command table: every command the page may call, by name.
std::span<const CommandSpec> command_table();

}  // namespace velandro
