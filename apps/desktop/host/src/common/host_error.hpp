#pragma once

#include <string_view>

namespace velandro {

// The failure value of every command body but desktop_platform. The enumerator order is the
// kind's code; the first is the default.
enum class HostError : int { invalid = 0, storage, credential, network, ble, cancelled, busy };

// The lowercase kind name: the whole rejection value the page receives.
std::string_view host_error_value(HostError kind) noexcept;

}  // namespace velandro
