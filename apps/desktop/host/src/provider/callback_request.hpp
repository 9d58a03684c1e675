#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace velandro {

// What one request head on the loopback listener turned out to be.
struct NotTheCallback {};
struct ProviderRefusal {};  // the provider reported an error (declined, failed)
struct AuthCode {
  std::string code;
};
using CallbackRequest = std::variant<NotTheCallback, ProviderRefusal, AuthCode>;

// Reads a request head (the lines before the blank line, "\r\n" between them). Only this is the
// callback: a request line "GET <path>?<query> HTTP/1.1" whose target starts with the callback
// path directly followed by "?"; exactly one Host header (name in any case) whose trimmed value
// is "127.0.0.1:55331"; and then either an "error" or "error_code" pair (a refusal, whatever
// else is there) or exactly one "code" of 1 to 1,024 bytes passing is_auth_code.
CallbackRequest parse_callback_request(std::string_view head, std::string_view callback_path);

// Every character one of A-Z, a-z, 0-9, "-", "." and "_".
bool is_auth_code(std::string_view text) noexcept;

}  // namespace velandro
