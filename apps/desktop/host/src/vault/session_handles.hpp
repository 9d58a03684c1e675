#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velandro {

// The handles the page holds in place of the real tokens.
//
//   access handle   eyJ0eXAiOiJsb2NhbCJ9 . b64url({"exp":E,"iat":I}) . b64url(16 random bytes)
//   refresh handle  a random version-4 UUID, hyphenated lower case
//
// The first part is always {"typ":"local"}; the middle part copies the real token's expiry and
// issue times, exp first, so the page reads the same times from the handle; the last part is a
// fresh version-4 UUID's 16 bytes (22 characters). Nothing in a handle is secret.
inline constexpr std::string_view kAccessHandleHeader = "eyJ0eXAiOiJsb2NhbCJ9";

// 16 bytes of a fresh version-4 UUID from the system's secure random source; nothing when the
// source fails.
std::optional<std::array<std::uint8_t, 16>> random_v4_uuid_bytes();

std::optional<std::string> mint_access_handle(std::uint64_t exp, std::uint64_t iat);
std::optional<std::string> mint_refresh_handle();

}  // namespace velandro
