#pragma once

#include <cstdint>
#include <optional>

#include "platform/windows.hpp"

namespace velandro {

// The exit code that restarts the application: an exit request carrying it is not prevented.
inline constexpr std::int32_t kRestartExitCode = 2147483647;

struct ExitDecision {
  bool prevent_exit = false;
  bool close_window = false;
};

// What an exit request does: with the window present the exit waits for the page (unless it
// carries the restart code), and the window is asked to close either way.
ExitDecision decide_exit(bool window_present, std::optional<std::int32_t> code);

// Applies the decision to the window `main`; answers whether the exit is prevented. A failing
// close request is ignored.
bool handle_exit_request(Windows& windows, std::optional<std::int32_t> code);

}  // namespace velandro
