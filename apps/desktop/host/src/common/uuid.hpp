#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velandro {

// A UUID read from the page. Every identifier the host reads as a UUID goes through parse_uuid,
// which accepts the simple (32 hex digits), hyphenated, braced and URN forms, digits of either
// case.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Lowercase hyphenated form.
  std::string to_string() const;
  int version() const noexcept { return bytes[6] >> 4; }
  bool operator==(const Uuid&) const = default;
};

std::optional<Uuid> parse_uuid(std::string_view text) noexcept;

}  // namespace velandro
