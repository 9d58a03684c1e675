/*
 * Answers one fixed word at once, without reading any arguments.
 */
#include "shell/platform_command.hpp"

namespace velandro {

void desktop_platform_command(CommandCall call) { call.reply.resolve("windows"); }

}  // namespace velandro
