/*
 * Converts Bluetooth identifiers between their byte and text forms, without state.
 */
#include "platform/ble_central.hpp"

namespace velandro {

Uuid ble_uuid16(std::uint16_t short_uuid) {
  Uuid uuid{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B,
             0x34, 0xFB}};
  // The short value fills bytes 2 and 3, high byte first: 0x180D gives
  // 0000180D-0000-1000-8000-00805F9B34FB.
  uuid.bytes[2] = static_cast<std::uint8_t>(short_uuid >> 8);
  uuid.bytes[3] = static_cast<std::uint8_t>(short_uuid & 0xFF);
  return uuid;
}

std::string ble_address_text(const BleAddress& address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < address.bytes.size(); ++i) {
    if (i > 0) text.push_back(':');
    text.push_back(kHex[address.bytes[i] >> 4]);
    text.push_back(kHex[address.bytes[i] & 0x0F]);
  }
  return text;
}

std::optional<BleAddress> parse_ble_address(std::string_view text) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Six digit pairs and five colons make 17 characters, so the indexing below stays in range.
  if (text.size() != 17) return std::nullopt;
  BleAddress address;
  for (std::size_t i = 0; i < 6; ++i) {
    // Pair i starts at i * 3 with its colon just before: pair 1 has the colon at 2 and digits at 3
    // and 4.
    if (i > 0 && text[i * 3 - 1] != ':') return std::nullopt;
    int high = digit(text[i * 3]), low = digit(text[i * 3 + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    address.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return address;
}

}  // namespace velandro
