#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "command/event_channel.hpp"
#include "command/page_json.hpp"
#include "common/result.hpp"

namespace velandro {

// A page text as a refusal shows it: cut to a short prefix ("…" after a cut), so a refusal
// never carries a large value back.
std::string shown_prefix(std::string_view text);
// The same between backticks: `text`.
std::string ticked_prefix(std::string_view text);

// An argument the page sent that cannot be read: refused with the framework's plain text
// ("invalid args `key` for command `name`: reason"), before the body runs.
struct ArgError {
  std::string message;
};

template <class T>
using ArgResult = Result<T, ArgError>;

// Reads a command's named arguments from its JSON object. Extra keys are ignored.
class Args {
 public:
  Args(std::string_view command, const nlohmann::json& object,
       std::shared_ptr<ChannelPort> channels, const PageJsonNotes* notes = nullptr);

  ArgResult<std::string> string(std::string_view key) const;
  // A missing key and null both mean absent.
  ArgResult<std::optional<std::string>> optional_string(std::string_view key) const;
  ArgResult<bool> boolean(std::string_view key) const;
  // Any JSON object, read in place; tagged requests are parsed by the body's own parser.
  ArgResult<const nlohmann::json*> object(std::string_view key) const;
  // The same for a request parsed strictly: an object holding a repeated key is refused too.
  ArgResult<const nlohmann::json*> strict_object(std::string_view key) const;
  ArgResult<EventChannel> channel(std::string_view key) const;

  // One word of an enumeration, e.g. {"bluetooth", Device::bluetooth}.
  template <class E>
  ArgResult<E> word(std::string_view key,
                    std::span<const std::pair<std::string_view, E>> words) const {
    auto text = string(key);
    if (!text) return text.error();
    for (const auto& [name, value] : words) {
      if (name == *text) return value;
    }
    std::string expected;
    for (const auto& [name, value] : words)
      expected += (expected.empty() ? "`" : ", `") + std::string(name) + "`";
    return invalid(key,
                   "unknown variant " + ticked_prefix(*text) + ", expected one of " + expected);
  }

  ArgError invalid(std::string_view key, std::string_view reason) const;
  const std::string& command() const noexcept { return command_; }

 private:
  ArgResult<const nlohmann::json*> require(std::string_view key) const;
  ArgError wrong_type(std::string_view key, const nlohmann::json& value,
                      std::string_view expected) const;

  std::string command_;
  const nlohmann::json& object_;
  std::shared_ptr<ChannelPort> channels_;
  const PageJsonNotes* notes_;
};

// How a refusal names a JSON value: "string \"x\"", "integer `3`", "map", ... (a string as
// its quoted prefix).
std::string json_value_description(const nlohmann::json& value);

// The framework's refusal of a name it does not know.
std::string command_not_found_message(std::string_view name);

}  // namespace velandro
