#pragma once

#include <string>

namespace velandro {

// The origin the web host serves the embedded assets under: a scheme and a fixed host, no port.
struct AssetOrigin {
  std::string scheme;
  std::string host;
};

}  // namespace velandro
