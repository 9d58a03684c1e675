/*
 * Turns an exit request into a decision and carries it out on the main window.
 */
#include "main/run_events.hpp"

namespace velandro {

ExitDecision decide_exit(bool window_present, std::optional<std::int32_t> code) {
  if (!window_present) return {};
  // A request without a code differs from the restart code, so it is prevented too.
  return ExitDecision{.prevent_exit = code != kRestartExitCode, .close_window = true};
}

bool handle_exit_request(Windows& windows, std::optional<std::int32_t> code) {
  auto window = windows.find("main");
  ExitDecision decision = decide_exit(window != nullptr, code);
  if (decision.close_window) {
    try {
      (void)window->request_close();
    } catch (...) {
    }
  }
  return decision.prevent_exit;
}

}  // namespace velandro
