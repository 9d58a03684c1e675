#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/secret_text.hpp"

namespace velandro {

// One ingested session: the backend's real tokens and the two handles the page holds in their
// place. Its JSON text has exactly the keys bearer, refresh, access_handle, refresh_handle, in
// that order. The real tokens are zeroed when the value is released.
struct Tokens {
  SecretText bearer;
  SecretText refresh;
  std::string access_handle;
  std::string refresh_handle;
};

// Appends `text` as a JSON string literal (quotes included).
void append_json_string(SecretText& out, std::string_view text);

// Appends the JSON text of `tokens`.
void append_tokens_json(SecretText& out, const Tokens& tokens);

// Reads a Tokens object: exactly its four keys, each a string. Nothing otherwise. The DOM's
// copies of the real tokens are zeroed.
std::optional<Tokens> take_tokens(nlohmann::json& object);

}  // namespace velandro
