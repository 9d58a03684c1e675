#pragma once

#include <string_view>

#include "platform/asset_origin.hpp"

namespace velandro {

// True only for a URL of the application's own asset origin: the same scheme, the same host
// byte for byte after parsing, no port, no user name or password. Path, query and fragment
// are not looked at.
bool is_app_origin(std::string_view url, const AssetOrigin& origin);

}  // namespace velandro
