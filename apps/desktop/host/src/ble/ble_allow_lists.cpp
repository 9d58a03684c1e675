/*
 * Decides which services, characteristics and payloads the page can reach on a device, by
 * comparing them with tables fixed at compile time. The tables hold 16-bit numbers that are
 * widened before the comparison, and a characteristic counts only together with its service. No
 * check keeps state, so the answer depends on the arguments alone. Writes are narrowed furthest,
 * down to the bytes of the payload.
 */
#include "ble/ble_allow_lists.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/ble_central.hpp"

namespace velandro {
namespace {

using Pair = std::pair<std::uint16_t, std::uint16_t>;

constexpr std::uint16_t kFitnessMachine = 0x1826;
constexpr std::uint16_t kHeartRate = 0x180D;
constexpr std::uint16_t kControlPoint = 0x2AD9;

constexpr std::array<Pair, 8> kReadable = {{{0x180A, 0x2A29},
                                            {0x180A, 0x2A24},
                                            {0x180A, 0x2A25},
                                            {0x180A, 0x2A26},
                                            {0x180A, 0x2A27},
                                            {0x180F, 0x2A19},
                                            {kFitnessMachine, 0x2ACC},
                                            {kFitnessMachine, 0x2AD8}}};

// Read by both subscribe_allowed and forward_allowed, so a pair added here is opened for both.
constexpr std::array<Pair, 4> kForwarded = {{{kHeartRate, 0x2A37},
                                             {kFitnessMachine, 0x2AD2},
                                             {kFitnessMachine, kControlPoint},
                                             {kFitnessMachine, 0x2ADA}}};

bool is16(const Uuid& uuid, std::uint16_t short_uuid) { return uuid == ble_uuid16(short_uuid); }

template <std::size_t N>
bool listed(const std::array<Pair, N>& list, const Uuid& service, const Uuid& characteristic) {
  return std::any_of(list.begin(), list.end(), [&](const Pair& pair) {
    return is16(service, pair.first) && is16(characteristic, pair.second);
  });
}

std::int16_t s16le(std::uint8_t low, std::uint8_t high) {
  // The signed cast keeps negative values: 0x70 and 0xFE join to 0xFE70, which reads as -400.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

bool control_point_payload_allowed(std::span<const std::uint8_t> b) {
  switch (b.size()) {
    case 1:
      return b[0] == 0x00 || b[0] == 0x07;
    case 2:
      return b[0] == 0x08 && (b[1] == 0x01 || b[1] == 0x02);
    case 3:
      // Read as s16le reads a pair, bytes 1 and 2 would be negative with this bit set, so 0 to
      // 32767 pass.
      return b[0] == 0x05 && (b[2] & 0x80) == 0;
    case 7: {
      // All bytes but 3 and 4 are pinned, so only the grade can vary.
      if (b[0] != 0x11 || b[1] != 0 || b[2] != 0 || b[5] != 40 || b[6] != 51) return false;
      std::int16_t grade = s16le(b[3], b[4]);
      // Both ends are included: 0x58 0x02 is 600 and passes, 0x59 0x02 is 601 and is refused.
      return grade >= -400 && grade <= 600;
    }
    default:
      return false;
  }
}

}  // namespace

bool scan_allowed(const Uuid& service) {
  return is16(service, kFitnessMachine) || is16(service, kHeartRate);
}

bool read_allowed(const Uuid& service, const Uuid& characteristic) {
  return listed(kReadable, service, characteristic);
}

bool subscribe_allowed(const Uuid& service, const Uuid& characteristic, bool indicate) {
  // Must come before the lookup: the table lists this pair too and would accept it without
  // indicate.
  if (is16(service, kFitnessMachine) && is16(characteristic, kControlPoint)) return indicate;
  return listed(kForwarded, service, characteristic);
}

bool forward_allowed(const Uuid& service, const Uuid& characteristic) {
  return listed(kForwarded, service, characteristic);
}

bool write_allowed(const Uuid& service, const Uuid& characteristic,
                   std::span<const std::uint8_t> bytes) {
  return is16(service, kFitnessMachine) && is16(characteristic, kControlPoint) &&
         control_point_payload_allowed(bytes);
}

}  // namespace velandro
