#pragma once

#include <string_view>
#include <vector>

namespace velandro {

// How a window of the application looks and behaves when the host creates it.
struct WindowDefinition {
  std::string_view label;
  std::string_view title;
  std::string_view start_page;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centred = false;
  bool file_drop = false;
  std::string_view background;  // "#RRGGBB", opaque
  bool background_throttling = false;
  // The framework never creates it by itself: setup does, once the states are in place.
  bool create_automatically = false;
};

// The application's window definitions; there is exactly one, `main`.
const std::vector<WindowDefinition>& app_window_definitions();

}  // namespace velandro
