/*
 * Builds the handles from fresh random bytes; each function gives nothing when the random source
 * fails, so no handle is made from unfilled bytes.
 */
#include "vault/session_handles.hpp"

#include <openssl/rand.h>

#include "common/base64.hpp"
#include "common/uuid.hpp"

namespace velandro {

std::optional<std::array<std::uint8_t, 16>> random_v4_uuid_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  // Sets version 4 in the high four bits and, in byte 8, the variant in the top two: 0xFF becomes
  // 0x4F here and 0xBF below. The other 122 bits stay random.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

std::optional<std::string> mint_access_handle(std::uint64_t exp, std::uint64_t iat) {
  auto random = random_v4_uuid_bytes();
  if (!random) return std::nullopt;
  // An exp of 200 and an iat of 100 give {"exp":200,"iat":100}, without spaces.
  const std::string times =
      "{\"exp\":" + std::to_string(exp) + ",\"iat\":" + std::to_string(iat) + "}";
  const auto* begin = reinterpret_cast<const std::uint8_t*>(times.data());
  return std::string(kAccessHandleHeader) + "." +
         base64url_encode(std::span<const std::uint8_t>(begin, times.size())) + "." +
         base64url_encode(*random);
}

std::optional<std::string> mint_refresh_handle() {
  auto random = random_v4_uuid_bytes();
  if (!random) return std::nullopt;
  Uuid uuid;
  uuid.bytes = *random;
  return uuid.to_string();
}

}  // namespace velandro
