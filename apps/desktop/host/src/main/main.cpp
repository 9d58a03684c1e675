// The host's entry point.
#include <string_view>

#include "build_settings.hpp"
#include "main/desktop_app.hpp"

int main(int argc, char** argv) {
  // The developer build's switch that lets WebKitWebDriver drive the window.
  constexpr std::string_view kAutomationSwitch = "--automation";
  velandro::DesktopAppOptions options;
  // The developer build's switch that puts the simulated trainer in place of the adapter.
  constexpr std::string_view kSimulatedTrainerSwitch = "--simulated-trainer";
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == kAutomationSwitch) options.host.automation = true;
    if (velandro::build::kDeveloperBuild && argv[i] == kSimulatedTrainerSwitch && i + 1 < argc) {
      options.simulated_trainer = argv[++i];
    }
  }
  return velandro::run_desktop_app(options);
}
