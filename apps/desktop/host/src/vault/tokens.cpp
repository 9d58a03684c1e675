/*
 * Writes Tokens as JSON straight into a SecretText and takes them back out of a parsed object. The
 * member names written and those read must stay the same four, or stored session records stop
 * loading.
 */
#include "vault/tokens.hpp"

#include <array>

namespace velandro {

void append_json_string(SecretText& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      const std::array<char, 6> escape = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
      out.append(std::string_view(escape.data(), escape.size()));
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

void append_tokens_json(SecretText& out, const Tokens& tokens) {
  out.append("{\"bearer\":");
  append_json_string(out, tokens.bearer.view());
  out.append(",\"refresh\":");
  append_json_string(out, tokens.refresh.view());
  out.append(",\"access_handle\":");
  append_json_string(out, tokens.access_handle);
  out.append(",\"refresh_handle\":");
  append_json_string(out, tokens.refresh_handle);
  out.push_back('}');
}

std::optional<Tokens> take_tokens(nlohmann::json& object) {
  // Four members in all, with each of the four names found below, leaves no room for an unknown
  // one.
  if (!object.is_object() || object.size() != 4) return std::nullopt;
  for (const char* key : {"bearer", "refresh", "access_handle", "refresh_handle"}) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
  }
  auto& bearer = object["bearer"].get_ref<std::string&>();
  auto& refresh = object["refresh"].get_ref<std::string&>();
  Tokens tokens{SecretText(bearer), SecretText(refresh), object["access_handle"].get<std::string>(),
                object["refresh_handle"].get<std::string>()};
  // The references still point at the DOM's own strings, so this zeroes them there, after the
  // copies are made.
  cleanse_string(bearer);
  cleanse_string(refresh);
  return tokens;
}

}  // namespace velandro
