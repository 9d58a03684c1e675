#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velandro {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view text);

// Lowercase hexadecimal, as the page names digests.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace velandro
