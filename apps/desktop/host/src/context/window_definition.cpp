/*
 * Builds the window list once, on the first call, and hands out the same list by reference. The
 * title is a view taken from the shared identity, so the two show the same product name.
 */
#include "context/window_definition.hpp"

#include "context/identity.hpp"

namespace velandro {

const std::vector<WindowDefinition>& app_window_definitions() {
  static const std::vector<WindowDefinition> windows = {{
      .label = "main",
      .title = app_identity().product_name,
      .start_page = "index.html",
      .width = 1280,
      .height = 840,
      .min_width = 860,
      .min_height = 620,
      .centred = true,
      .file_drop = false,
      .background = "#F4F7F8",
      .background_throttling = false,
      .create_automatically = false,
  }};
  return windows;
}

}  // namespace velandro
