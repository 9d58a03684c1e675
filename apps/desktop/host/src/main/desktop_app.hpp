#pragma once

// The desktop app composed on the Linux web host. The entry point runs it; so does the start-up
// benchmark, which watches for the first call the host answers.
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/gtk_web_host.hpp"

namespace velandro {

struct DesktopAppOptions {
  GtkWebHostOptions host;
  // Developer build: a simulated trainer and strap in place of the Bluetooth adapter (a scenario
  // name, a JSON text or "@" and a file).
  std::optional<std::string> simulated_trainer;
  // Called on the main thread after every answer the host gives the page.
  std::function<void(GtkWebHost&)> answered;
};

// Builds the context on its own thread, registers the single-instance hand-over, setup, the
// dispatcher and the run-event handler with the web host, and runs the event loop. Answers the
// process's exit status; failures are written to standard error.
int run_desktop_app(const DesktopAppOptions& options);

}  // namespace velandro
