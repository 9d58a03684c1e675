#pragma once

#include "command/command.hpp"

namespace velandro {

// Answers the platform word "windows" whatever the arguments; it cannot fail.
void desktop_platform_command(CommandCall call);

}  // namespace velandro
