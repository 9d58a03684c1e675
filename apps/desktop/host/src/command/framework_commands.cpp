/*
 * Checks a framework message and carries out one of three commands, returning the answer directly.
 * The checks go from syntax to command, window, event and handler, and no listener is added or
 * removed until they have passed. Subscriptions are stored in the shared CloseListeners under the
 * caller's generation.
 */
#include "command/framework_commands.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace velandro {
namespace {

constexpr std::string_view kCloseRequested = "close-requested";

// A missing or non-string field becomes empty text, which the comparisons in handle then refuse
// like an unknown value.
std::string text_field(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

FrameworkCommands::FrameworkCommands(CloseListeners& listeners, std::function<bool()> destroy_main)
    : listeners_(listeners), destroy_main_(std::move(destroy_main)) {}

Answer FrameworkCommands::handle(std::string_view text, std::uint64_t generation) {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object())
    return Answer::of_message("invalid framework message: expected a JSON object");
  const std::string cmd = text_field(message, "cmd");
  const bool listening = cmd == "listen" || cmd == "unlisten";
  if (!listening && cmd != "destroy")
    return Answer::of_message("framework command " + cmd + " not allowed");
  const std::string window = text_field(message, "window");
  if (window != "main")
    return Answer::of_message("framework command " + cmd + " not allowed on window " + window);

  // Handled before the event and handler checks, since destroy needs neither field.
  if (cmd == "destroy") {
    if (!destroy_main_()) return Answer::of_message("window main not found");
    return Answer::of_value(nullptr);
  }
  if (text_field(message, "event") != kCloseRequested)
    return Answer::of_message("framework command " + cmd + " not allowed for event " +
                              text_field(message, "event"));
  auto handler = message.find("handler");
  // The order matters: the [] lookup comes after contains, because on a non-const object it would
  // insert a missing key.
  if (handler == message.end() || !handler->is_object() || handler->size() != 1 ||
      !handler->contains("__channel") || !(*handler)["__channel"].is_number_unsigned())
    return Answer::of_message("invalid args `handler` for command " + cmd +
                              ": expected a channel created by the page");
  const auto channel = (*handler)["__channel"].get<std::uint64_t>();
  if (cmd == "listen") {
    listeners_.listen(generation, channel);
  } else {
    // Removing a channel that was not registered changes nothing and still answers success.
    listeners_.unlisten(generation, channel);
  }
  return Answer::of_value(nullptr);
}

}  // namespace velandro
