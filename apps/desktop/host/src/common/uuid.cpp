/*
 * Turns UUID text into 16 bytes and back. The length of the text picks the form, the wrapping of
 * that form is checked and stripped, and one digit reader handles what remains. Because to_string
 * writes a single form, texts that differ in case or wrapping come out the same after a round
 * trip.
 */
#include "common/uuid.hpp"

namespace velandro {
namespace {

// The -1 for a non-digit also refuses a misplaced hyphen, since hyphens are skipped only at group
// boundaries.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 32 hex digits, with hyphens exactly at the 8-4-4-4-12 group boundaries when hyphenated.
std::optional<Uuid> parse_digits(std::string_view text, bool hyphenated) noexcept {
  Uuid uuid;
  std::size_t pos = 0;
  for (int i = 0; i < 16; ++i) {
    // Bytes 4, 6, 8 and 10 begin a new group: 8 digits are 4 bytes, and each group of 4 digits is
    // 2 more.
    if (hyphenated && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (pos >= text.size() || text[pos] != '-') return std::nullopt;
      ++pos;
    }
    if (pos + 2 > text.size()) return std::nullopt;
    int high = hex_value(text[pos]);
    int low = hex_value(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "4f" gives 4 << 4 | 15, which is 0x4F.
    uuid.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    pos += 2;
  }
  if (pos != text.size()) return std::nullopt;
  return uuid;
}

}  // namespace

std::optional<Uuid> parse_uuid(std::string_view text) noexcept {
  // 36 is 32 digits and 4 hyphens, 38 adds two braces, and 45 adds the 9 characters of the URN
  // prefix; braces and prefix require the hyphenated form.
  switch (text.size()) {
    case 32:
      return parse_digits(text, false);
    case 36:
      return parse_digits(text, true);
    case 38:
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return parse_digits(text.substr(1, 36), true);
    case 45: {
      static constexpr std::string_view kUrn = "urn:uuid:";
      for (std::size_t i = 0; i < kUrn.size(); ++i) {
        char c = text[i];
        // The prefix matches in either case, so "URN:UUID:" is accepted too.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kUrn[i]) return std::nullopt;
      }
      return parse_digits(text.substr(kUrn.size()), true);
    }
    default:
      return std::nullopt;
  }
}

std::string Uuid::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // 32 digits and 4 hyphens fill exactly 36 characters.
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace velandro
