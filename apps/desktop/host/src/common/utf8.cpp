#include "common/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velandro {
namespace {

// Code points with the White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (!is_continuation(byte)) return false;
      code = (code << 6) | (byte & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string_view trim_trailing_unicode_space(std::string_view text) noexcept {
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const auto lead = static_cast<unsigned char>(text[start]);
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
