#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velandro {

// One file of the web bundle: its request path, content type, size before compression and
// Brotli-compressed body.
struct EmbeddedAsset {
  std::string_view path;
  std::string_view mime;
  std::size_t raw_size;
  const unsigned char* body;
  std::size_t body_size;
};

// The table generated from the web bundle at build time.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace velandro
