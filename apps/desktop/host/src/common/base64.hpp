#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velandro {

// Standard base64 with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict decoding: length a multiple of 4, "=" only as required padding, nothing outside the
// standard alphabet (no white space), and zero unused low bits in the last character. Anything
// else answers nothing.
std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text);

// Unpadded base64url (RFC 4648 URL-safe alphabet), strict in the same way.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64url_decode_strict(std::string_view text);

}  // namespace velandro
