#pragma once

#include "command/command.hpp"

namespace velandro {

// local_store {request}: one request of the local file tree. A request that does not parse is
// refused with the framework's "invalid args" text before the store is locked.
void local_store_command(CommandCall call);

}  // namespace velandro
