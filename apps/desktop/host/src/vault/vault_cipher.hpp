#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/secret_text.hpp"

namespace velandro {

// The vault record:
//
//   offset 0    12 bytes   nonce, fresh from the secure random source for every write
//   offset 12   n bytes    AES-256-GCM ciphertext of the plaintext (an Envelope's JSON text)
//   offset 12+n 16 bytes   authentication tag
//
// The associated data is the UTF-8 key name, so a record copied under another name fails to
// open. OpenSSL picks the processor's AES instructions when present; records are the same.
inline constexpr std::size_t kVaultKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

std::optional<std::array<std::uint8_t, kNonceBytes>> draw_nonce();

// Nothing when the cipher fails (a key of the wrong length included).
std::optional<std::vector<std::uint8_t>> seal_record(
    const SecretText& key, std::span<const std::uint8_t, kNonceBytes> nonce,
    std::string_view key_name, std::span<const std::uint8_t> plaintext);

// The plaintext; nothing when the record is too short or fails authentication.
std::optional<SecretText> open_record(const SecretText& key, std::string_view key_name,
                                      std::span<const std::uint8_t> record);

}  // namespace velandro
