/*
 * Converts between a vault record's plaintext and its view and tokens. Writing appends JSON
 * straight into a SecretText; reading parses it and hands a tokens object to take_tokens.
 */
#include "vault/envelope.hpp"

#include <nlohmann/json.hpp>

namespace velandro {

SecretText envelope_text(std::string_view view, const Tokens* tokens) {
  SecretText text;
  text.reserve(view.size() + 64);
  text.append("{\"view\":");
  append_json_string(text, view);
  text.append(",\"tokens\":");
  if (tokens != nullptr) {
    append_tokens_json(text, *tokens);
  } else {
    text.append("null");
  }
  text.push_back('}');
  return text;
}

std::optional<Envelope> parse_envelope(const SecretText& text) {
  auto json = nlohmann::json::parse(text.view(), nullptr, false);
  // Parsing without exceptions gives a discarded value for bad JSON. With exactly two members and
  // both names found below, no other member can be present.
  if (json.is_discarded() || !json.is_object() || json.size() != 2) return std::nullopt;
  auto view = json.find("view");
  auto tokens = json.find("tokens");
  if (view == json.end() || !view->is_string() || tokens == json.end()) return std::nullopt;
  Envelope envelope;
  auto& view_text = view->get_ref<std::string&>();
  envelope.view = SecretText(view_text);
  cleanse_string(view_text);
  // A null leaves `tokens` empty; anything else that take_tokens does not accept fails the whole
  // envelope.
  if (!tokens->is_null()) {
    envelope.tokens = take_tokens(*tokens);
    if (!envelope.tokens) return std::nullopt;
  }
  return envelope;
}

}  // namespace velandro
