// The host's entry point.
#include <string_view>

#include "main/desktop_app.hpp"

int main(int argc, char** argv) {
  // The developer build's switch that lets WebKitWebDriver drive the window.
  constexpr std::string_view kAutomationSwitch = "--automation";
  velandro::DesktopAppOptions options;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == kAutomationSwitch) options.host.automation = true;
  }
  return velandro::run_desktop_app(options);
}
