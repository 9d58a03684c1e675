#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velandro {

// A key given twice inside one object of a command's arguments. The parsed value keeps the
// last one, so a body whose argument is read strictly refuses the call instead.
struct RepeatedMember {
  std::string argument;  // the named argument it sits under
  std::string key;       // the repeated key
};

// Parses an IPC message, noting the first repeated key under each named argument of "args".
// A text that is not JSON answers a discarded value.
nlohmann::json parse_message_noting_repeats(std::string_view text,
                                            std::vector<RepeatedMember>& repeated);

}  // namespace velandro
