#pragma once

// Page input is hostile: JSON from the page is read without recursion, and what the readers
// after it would walk recursively (copies, comparisons, dumps) never nests deeper than
// kMaxPageJsonDepth.
#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velandro {

// Containers counted from the value itself: {"a": 1} has depth 1, [[1]] depth 2, a scalar 0.
inline constexpr std::size_t kMaxPageJsonDepth = 128;

// What reading noticed about each member of the top-level object (the named arguments).
struct PageJsonNotes {
  // A member whose value nests deeper than the limit (inside it nothing was kept).
  std::optional<std::string> too_deep;
  // Members whose value holds an object with a repeated key, with the first repeated key.
  std::map<std::string, std::string, std::less<>> duplicate_keys;
};

struct PageJson {
  nlohmann::json value;  // discarded when the text is not JSON
  PageJsonNotes notes;
};

// Parses `text` in one pass without recursion. The notes are about the members of the
// top-level object, or with `members_of` about those of its member of that name (a call's
// "args"). No value is kept below the limit counted from that object's members, so what
// comes back is safe to copy and dump.
PageJson read_page_json(std::string_view text, std::string_view members_of = {});

// The same notes for an already built object, found without recursion. Duplicates cannot
// be seen any more once a value is built.
PageJsonNotes page_json_notes(const nlohmann::json& object);

// Whether `value` nests deeper than `limit`, found without recursion.
bool json_deeper_than(const nlohmann::json& value, std::size_t limit);

}  // namespace velandro
