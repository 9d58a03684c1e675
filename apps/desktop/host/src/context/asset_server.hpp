#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "context/embedded_assets.hpp"

namespace velandro {

// What the asset protocol answers for one request path.
struct AssetResponse {
  std::string path;  // the asset that answered
  std::string content_type;
  std::string body;                                    // decompressed
  std::optional<std::string> content_security_policy;  // HTML only
};

// Percent-decodes a request path; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// Serves the embedded web bundle. Every path of the origin answers: a path that names no asset
// falls back to its ".html" or "/index.html" sibling, and finally to the page shell, so
// client-side routes load the shell.
class AssetServer {
 public:
  AssetServer(std::span<const EmbeddedAsset> table, std::string policy);

  // The asset a request path resolves to; nothing only when even the shell is missing.
  const EmbeddedAsset* lookup(std::string_view request_path) const;

  // Nothing when no asset resolves or its body cannot be decompressed.
  std::optional<AssetResponse> serve(std::string_view request_path) const;

 private:
  const EmbeddedAsset* find(std::string_view path) const;

  std::unordered_map<std::string_view, const EmbeddedAsset*> by_path_;
  std::string policy_;
};

// Decompresses one asset body; nothing when the bytes are not the Brotli stream of raw_size bytes.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace velandro
