#pragma once

#include <string>
#include <vector>

#include "platform/opener.hpp"

namespace velandro {

// The desktop's settings tool, one fixed argument list per page. Started directly, never
// through a shell, and nothing of the page goes into it.
struct SettingsCommands {
  std::vector<std::string> bluetooth;
  std::vector<std::string> microphone;
};
SettingsCommands desktop_settings_commands();

// URLs go to GIO's default handler; settings pages start the settings tool. Neither waits for
// the program it starts.
class GioOpener final : public Opener {
 public:
  explicit GioOpener(SettingsCommands commands = desktop_settings_commands());

  bool open_url(std::string_view url) override;
  bool open_settings(SettingsPage page) override;

 private:
  SettingsCommands commands_;
};

}  // namespace velandro
