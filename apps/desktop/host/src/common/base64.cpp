/*
 * Converts bytes to base64 text and back for two alphabets. One encoder and one digit decoder do
 * the work, while the public functions pick the alphabet and deal with padding. The digit decoder
 * refuses "=", which is in neither alphabet. Each reverse table is built on the first call of its
 * decoding function and only read afterwards.
 */
#include "common/base64.hpp"

#include <array>

namespace velandro {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::array<int, 256> reverse_table(std::string_view alphabet) {
  std::array<int, 256> table{};
  // -1 marks a byte outside the alphabet; 0 can't, since it is the value of "A".
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return table;
}

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of four: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out.push_back(alphabet[n >> 18 & 63]);
    out.push_back(alphabet[n >> 12 & 63]);
    out.push_back(alphabet[n >> 6 & 63]);
    out.push_back(alphabet[n & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The last byte fills the top of a 24-bit group, so the low four bits of the second digit are
    // zero: "M" (77) gives 19 and 16, which is "TQ".
    std::uint32_t n = bytes[i] << 16;
    out.push_back(alphabet[n >> 18 & 63]);
    out.push_back(alphabet[n >> 12 & 63]);
    if (pad) out.append("==");
  } else if (rest == 2) {
    std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8;
    out.push_back(alphabet[n >> 18 & 63]);
    out.push_back(alphabet[n >> 12 & 63]);
    out.push_back(alphabet[n >> 6 & 63]);
    if (pad) out.push_back('=');
  }
  return out;
}

// Decodes `digits` characters (no padding) whose count mod 4 is 0, 2 or 3.
std::optional<std::vector<std::uint8_t>> decode_digits(std::string_view digits,
                                                       const std::array<int, 256>& table) {
  // A single leftover digit carries six bits, too few for a byte.
  if (digits.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(digits.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : digits) {
    int v = table[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    // Over four digits the bits left waiting run 6, 4, 2, 0, so a digit completes at most one
    // byte. For "TQ" acc is 19 * 64 + 16 = 1232; shifting out 4 bits gives 77, and the 4 left are
    // zero. "TR" leaves a 1 there and is refused below.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits & 0xFF));
    }
  }
  if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;  // non-zero unused low bits
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return encode(bytes, kStandard, true);
}

std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
  static const auto table = reverse_table(kStandard);
  if (text.size() % 4 != 0) return std::nullopt;
  // Stops at two; a third "=" stays among the digits and is refused by the table.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string_view digits = text.substr(0, text.size() - padding);
  if (padding > 0 && digits.size() % 4 != 4 - padding) return std::nullopt;
  return decode_digits(digits, table);
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  return encode(bytes, kUrlSafe, false);
}

std::optional<std::vector<std::uint8_t>> base64url_decode_strict(std::string_view text) {
  static const auto table = reverse_table(kUrlSafe);
  return decode_digits(text, table);
}

}  // namespace velandro
