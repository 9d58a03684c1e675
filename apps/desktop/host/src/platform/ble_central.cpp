#include "platform/ble_central.hpp"

namespace velandro {

Uuid ble_uuid16(std::uint16_t short_uuid) {
  Uuid uuid{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B,
             0x34, 0xFB}};
  uuid.bytes[2] = static_cast<std::uint8_t>(short_uuid >> 8);
  uuid.bytes[3] = static_cast<std::uint8_t>(short_uuid & 0xFF);
  return uuid;
}

}  // namespace velandro
