#pragma once

#include <string_view>

namespace velandro {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;

// The text without its trailing white space in the Unicode sense (the White_Space property).
// The text must be valid UTF-8.
std::string_view trim_trailing_unicode_space(std::string_view text) noexcept;

}  // namespace velandro
