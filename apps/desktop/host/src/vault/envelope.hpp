#pragma once

#include <optional>
#include <string>

#include "common/secret_text.hpp"
#include "vault/tokens.hpp"

namespace velandro {

// A vault record's plaintext: {"view": the page's text, "tokens": Tokens or null}, keys in this
// order. `tokens` is present exactly for a session key.
struct Envelope {
  SecretText view;
  std::optional<Tokens> tokens;
};

SecretText envelope_text(std::string_view view, const Tokens* tokens);

// Nothing when the text is not exactly such an object. The DOM's copies are zeroed.
std::optional<Envelope> parse_envelope(const SecretText& text);

}  // namespace velandro
