#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velandro {

// application/x-www-form-urlencoded, as the URL standard writes and reads it.

// Keeps A-Z a-z 0-9 "*-._", writes a space as "+" and every other byte as %XX (upper case).
std::string form_encode(std::string_view text);

// The pairs joined as name=value with "&", each side form-encoded, in the order given.
std::string form_encode_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);

// "+" is a space and %XX escapes are decoded; a "%" not followed by two hex digits stays as it
// is. Bytes that are not valid UTF-8 afterwards become U+FFFD.
std::string form_decode(std::string_view text);

}  // namespace velandro
