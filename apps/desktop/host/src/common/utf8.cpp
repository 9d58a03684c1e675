/*
 * Checks UTF-8 byte by byte in one pass, and trims white space by decoding code points backwards
 * from the end. The trimming does no checks of its own and relies on input that would pass the
 * validation. Neither function allocates; the trimmed result is a view into the caller's bytes.
 */
#include "common/utf8.hpp"

#include <algorithm>
#include <array>

namespace velandro {
namespace {

// Code points with the White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// Continuation bytes have the form 10xxxxxx, which sets them apart from any leading byte.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    // Narrowing the second byte's range is enough to exclude overlong forms (after E0 and F0),
    // surrogates (after ED) and values above U+10FFFF (after F4).
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The sequence needs extra + 1 bytes: E2 82 at the end has extra 2 and 2 bytes left, so it is
    // refused before p[2] is read.
    if (end - p <= extra) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i <= extra; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += extra + 1;
  }
  return true;
}

std::string_view trim_trailing_unicode_space(std::string_view text) noexcept {
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    // The leading byte's marker bits are masked off and each later byte adds six bits: E3 80 80
    // gives 3, then 0xC0, then 0x3000, which is in the table, so three bytes are removed.
    char32_t code = lead < 0x80             ? lead
                    : (lead & 0xE0) == 0xC0 ? lead & 0x1F
                    : (lead & 0xF0) == 0xE0 ? lead & 0x0F
                                            : lead & 0x07;
    for (std::size_t k = start + 1; k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
    if (std::find(kWhiteSpace.begin(), kWhiteSpace.end(), code) == kWhiteSpace.end()) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace velandro
