#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"
#include "platform/dialogs.hpp"
#include "platform/opener.hpp"

namespace velandro {

// Byte limits of a confirmation box's texts (UTF-8).
struct MessageBoxLimits {
  std::size_t title = 512;
  std::size_t message = 8192;
  std::size_t label = 160;
};

// invalid when a text is too long or the two labels are the same bytes; empty texts pass.
Status<> check_message_box(const MessageBoxSpec& box, const MessageBoxLimits& limits = {});

// The five pages the page may open, each "https://" + a host of the build + a fixed path.
const std::array<std::string, 5>& allowed_links();

// Whole-text comparison: no normalisation of case, slashes, query or fragment.
bool is_allowed_link(std::string_view url);

// The device whose settings page the page asks for.
enum class PrivacyDevice { bluetooth, microphone };

inline constexpr std::array<std::pair<std::string_view, PrivacyDevice>, 2> kPrivacyDeviceWords = {{
    {"bluetooth", PrivacyDevice::bluetooth},
    {"microphone", PrivacyDevice::microphone},
}};

SettingsPage settings_page_for(PrivacyDevice device) noexcept;

}  // namespace velandro
