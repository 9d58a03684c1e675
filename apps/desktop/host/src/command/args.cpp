/*
 * Turns the JSON arguments of one command into typed C++ values, or into a refusal text when they
 * do not fit. The readers of required keys start from require, then check the JSON type; a
 * mismatch goes through wrong_type into invalid, which gives these refusals one message format.
 * Bad input is returned as an ArgError in the result rather than thrown. Args refers to the JSON
 * object and the notes without owning them, so both must outlive it, and the object must also
 * outlive the pointers handed out.
 */
#include "command/args.hpp"

namespace velandro {
namespace {
// By default dump throws on text that is not valid UTF-8; with this handler it writes a
// replacement character, so building a refusal does not fail on such a string.
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
}  // namespace

std::string json_value_description(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string:
      return "string " + nlohmann::json(shown_prefix(value.get_ref<const std::string&>()))
                             .dump(-1, ' ', false, kReplace);
    // The parser stores 3 as unsigned and -3 as signed, so both types are needed to describe
    // integers alike.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string shown_prefix(std::string_view text) {
  // Counts bytes, not characters.
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return std::string(text);
  // text[cut] is the first byte left out, and it exists because the text is longer than 40 bytes.
  // If a two-byte character occupies bytes 39 and 40, cut moves from 40 to 39 and the whole
  // character is dropped.
  std::size_t cut = kShown;
  // Never inside a UTF-8 sequence: back off over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

std::string ticked_prefix(std::string_view text) { return "`" + shown_prefix(text) + "`"; }

Args::Args(std::string_view command, const nlohmann::json& object,
           std::shared_ptr<ChannelPort> channels, const PageJsonNotes* notes)
    : command_(command), object_(object), channels_(std::move(channels)), notes_(notes) {}

ArgError Args::invalid(std::string_view key, std::string_view reason) const {
  return ArgError{"invalid args `" + std::string(key) + "` for command `" + command_ +
                  "`: " + std::string(reason)};
}

ArgError Args::wrong_type(std::string_view key, const nlohmann::json& value,
                          std::string_view expected) const {
  return invalid(key, "invalid type: " + json_value_description(value) + ", expected " +
                          std::string(expected));
}

// A key that holds null counts as present, so a typed reader refuses it for its type, not as
// missing. The returned pointer leads into object_.
ArgResult<const nlohmann::json*> Args::require(std::string_view key) const {
  if (object_.is_object()) {
    auto it = object_.find(key);
    if (it != object_.end()) return &*it;
  }
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

ArgResult<std::string> Args::string(std::string_view key) const {
  auto value = require(key);
  if (!value) return value.error();
  if (!(*value)->is_string()) return wrong_type(key, **value, "a string");
  return (*value)->get<std::string>();
}

ArgResult<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  if (!object_.is_object()) return std::optional<std::string>{};
  auto it = object_.find(key);
  // Null is tested before the type, otherwise an explicit null would be refused as a non-string.
  if (it == object_.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return wrong_type(key, *it, "a string");
  return std::optional<std::string>{it->get<std::string>()};
}

ArgResult<bool> Args::boolean(std::string_view key) const {
  auto value = require(key);
  if (!value) return value.error();
  if (!(*value)->is_boolean()) return wrong_type(key, **value, "a boolean");
  return (*value)->get<bool>();
}

ArgResult<const nlohmann::json*> Args::object(std::string_view key) const {
  auto value = require(key);
  if (!value) return value.error();
  if (!(*value)->is_object()) return wrong_type(key, **value, "a map");
  return *value;
}

ArgResult<const nlohmann::json*> Args::strict_object(std::string_view key) const {
  auto value = object(key);
  if (!value) return value.error();
  // The parsed object keeps one value per key, so a repetition is visible only in the notes, filed
  // under the argument's name. Without notes this check is skipped.
  if (notes_ != nullptr) {
    if (auto it = notes_->duplicate_keys.find(key); it != notes_->duplicate_keys.end())
      return invalid(key, "duplicate field " + ticked_prefix(it->second));
  }
  return value;
}

ArgResult<EventChannel> Args::channel(std::string_view key) const {
  auto value = require(key);
  if (!value) return value.error();
  const nlohmann::json& v = **value;
  // The shape must match exactly: {"__channel": 7} is accepted, while a second field, -7 or 7.5 is
  // refused.
  if (v.is_object() && v.size() == 1) {
    auto id = v.find("__channel");
    if (id != v.end() && id->is_number_unsigned())
      return EventChannel(channels_, id->get<std::uint64_t>());
  }
  return invalid(key, "invalid channel: expected a channel created by the page");
}

std::string command_not_found_message(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace velandro
