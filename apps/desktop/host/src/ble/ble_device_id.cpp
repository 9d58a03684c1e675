/*
 * Turns an address into the id the page sees and makes an advertised name fit to show. A name is
 * decoded one code point at a time, filtered and encoded again, so the result is valid UTF-8
 * whatever bytes the device sent.
 */
#include "ble/ble_device_id.hpp"

#include <cstdint>

#include "common/sha256.hpp"

namespace velandro {
namespace {

constexpr std::size_t kMaxNameCodePoints = 96;
constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point at `pos`, advancing it; malformed input reads as U+FFFD over one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(pos);
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // Reached by 0x80 to 0xC1 and by 0xF5 and up: stray continuation bytes, leads of overlong
    // forms, and leads of values beyond U+10FFFF.
    ++pos;
    return kReplacement;
  }
  // Keeps the loop below from reading past the end when the sequence is cut off.
  if (pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    std::uint8_t next = byte(pos + i);
    // Only the lead is skipped, so in E2 41 42 the letters "AB" survive after one U+FFFD.
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29, which is U+00E9.
    value = value << 6 | (next & 0x3F);
  }
  // Refuses overlong forms and surrogates. E0 80 80 decodes to 0, below the minimum 0x800, and
  // ends up as three U+FFFD, one for each byte.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return value;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string address_text(const BleAddress& address) { return ble_address_text(address); }

std::string device_id(const BleAddress& address) {
  return to_hex(sha256("velandro:ble:" + address_text(address)));
}

std::string clean_name(std::string_view name) {
  std::string out;
  std::size_t kept = 0;
  std::size_t pos = 0;
  while (pos < name.size() && kept < kMaxNameCodePoints) {
    char32_t c = next_code_point(name, pos);
    // Dropped characters don't count towards the limit, while U+FFFD replacements do.
    if (is_control(c)) continue;
    append_utf8(out, c);
    ++kept;
  }
  return out;
}

}  // namespace velandro
