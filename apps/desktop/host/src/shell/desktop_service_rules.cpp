/*
 * Holds the checks behind the desktop commands: the size rules of a confirmation box, the fixed
 * list of web pages that may be opened, and the settings page for each device word. The functions
 * touch no window or browser, so a command can call them before it acts.
 */
#include "shell/desktop_service_rules.hpp"

#include <algorithm>

#include "build_settings.hpp"

namespace velandro {

Status<> check_message_box(const MessageBoxSpec& box, const MessageBoxLimits& limits) {
  if (box.title.size() > limits.title || box.message.size() > limits.message ||
      box.accept.size() > limits.label)
    return HostError::invalid;
  // Without a cancel label there is nothing to compare. Two equal labels would leave the user
  // unable to tell accepting from cancelling.
  if (box.cancel && (box.cancel->size() > limits.label || *box.cancel == box.accept))
    return HostError::invalid;
  return ok_status();
}

const std::array<std::string, 5>& allowed_links() {
  // Built once, on the first call; later calls share the same strings, so the returned reference
  // stays valid.
  static const std::array<std::string, 5> links = {
      std::string("https://") + build::kSpotifyHost + "/",
      std::string("https://") + build::kSiteHost + "/privacy",
      std::string("https://") + build::kSiteHost + "/privacidad",
      std::string("https://") + build::kAccountHost + "/velandro/delete-account",
      std::string("https://") + build::kAccountHost + "/velandro/eliminar-cuenta",
  };
  return links;
}

bool is_allowed_link(std::string_view url) {
  const auto& links = allowed_links();
  return std::any_of(links.begin(), links.end(), [url](const std::string& link) {
    return link.size() == url.size() && link == url;
  });
}

SettingsPage settings_page_for(PrivacyDevice device) noexcept {
  switch (device) {
    case PrivacyDevice::bluetooth:
      return SettingsPage::bluetooth;
    case PrivacyDevice::microphone:
      return SettingsPage::microphone;
  }
  // Reached only by a value outside the two enumerators.
  return SettingsPage::bluetooth;
}

}  // namespace velandro
