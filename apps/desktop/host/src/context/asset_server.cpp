/*
 * Resolves a request path to an entry of the embedded table, decompresses it for that request and
 * adds the policy to HTML answers. The map holds pointers and string views into the table and not
 * copies, so the table must outlive the server. Bodies are not cached, and the serving methods are
 * const.
 */
#include "context/asset_server.hpp"

#include <brotli/decode.h>

#include <cstdint>

namespace velandro {
namespace {

constexpr std::string_view kShell = "index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A prefix test, so "text/html; charset=utf-8" counts as HTML; the comparison is case-sensitive.
bool is_html(std::string_view mime) { return mime.substr(0, 9) == "text/html"; }

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Decoding is a single pass over the input, so "%2541" becomes "%41" and is not decoded again.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

AssetServer::AssetServer(std::span<const EmbeddedAsset> table, std::string policy)
    : policy_(std::move(policy)) {
  // emplace keeps the first entry when two share a path.
  for (const auto& asset : table) by_path_.emplace(asset.path, &asset);
}

const EmbeddedAsset* AssetServer::find(std::string_view path) const {
  auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : it->second;
}

const EmbeddedAsset* AssetServer::lookup(std::string_view request_path) const {
  // One trailing slash is removed before decoding, so "/" becomes empty and resolves to the shell,
  // and "/about/" is looked up like "/about".
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) {
    path = kShell;
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // Tried in this order, so an exact name wins: "/about" looks for "about", "about.html" and
  // "about/index.html" before the shell.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (const EmbeddedAsset* hit = find(candidate)) return hit;
  }
  return find(kShell);
}

std::optional<AssetResponse> AssetServer::serve(std::string_view request_path) const {
  const EmbeddedAsset* asset = lookup(request_path);
  if (asset == nullptr) return std::nullopt;
  auto body = decompress_asset(*asset);
  if (!body) return std::nullopt;
  AssetResponse response{std::string(asset->path), std::string(asset->mime), std::move(*body),
                         std::nullopt};
  if (is_html(asset->mime)) response.content_security_policy = policy_;
  return response;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.raw_size, '\0');
  // On input this is the room in the buffer, on output the bytes written. A longer stream fails
  // for lack of room, and a shorter one fails the comparison with raw_size.
  std::size_t decoded = out.size();
  auto* target = reinterpret_cast<std::uint8_t*>(out.data());
  if (BrotliDecoderDecompress(asset.body_size, asset.body, &decoded, target) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset.raw_size)
    return std::nullopt;
  return out;
}

}  // namespace velandro
