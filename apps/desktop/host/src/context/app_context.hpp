#pragma once

#include <span>
#include <string>
#include <vector>

#include "context/asset_server.hpp"
#include "context/identity.hpp"
#include "context/window_definition.hpp"

namespace velandro {

// The configuration the host carries inside the executable and hands to the web host at
// start-up. Nothing in it is read from a file at run time.
struct AppContext {
  Identity identity;
  std::vector<WindowDefinition> windows;
  std::string content_security_policy;
  AssetServer assets;
};

// Built once at start-up from the compiled-in identity, window definition, policy and asset table.
AppContext build_app_context(std::span<const EmbeddedAsset> assets);

}  // namespace velandro
