#pragma once

#include <string_view>

namespace velandro {

// The desktop's settings pages the page may open.
enum class SettingsPage { bluetooth, microphone };

// Hands an address to the desktop without waiting for whatever opens it. Each answers false
// when the system could not start the handler.
class Opener {
 public:
  virtual ~Opener() = default;
  // An https URL, opened with the default browser.
  virtual bool open_url(std::string_view url) = 0;
  virtual bool open_settings(SettingsPage page) = 0;
};

}  // namespace velandro
