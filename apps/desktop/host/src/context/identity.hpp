#pragma once

#include <string_view>

namespace velandro {

// Who the application is: names its folder, its single-instance id and its window title.
struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view package_name;
  std::string_view description;
};

const Identity& app_identity();

}  // namespace velandro
