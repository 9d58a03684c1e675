#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace velandro::fuzz {

// Mutates a page message as JSON, toward the input a hostile page sends: deep nesting, huge
// strings and numbers, duplicate keys, bytes that are not UTF-8 and lone surrogates, wrong types
// at a key, very long arrays, ids that do not exist, known keys and words, truncated text.
// Answers nothing when the text is not JSON shallow enough to walk, or when the change would
// not fit in `max_size` bytes; the byte mutations of the engine then take over.
std::optional<std::string> mutate_json(std::string_view text, std::size_t max_size,
                                       std::span<const std::string> words,
                                       std::minstd_rand& random);

// The deepest nesting of arrays and objects in `text`, counted without parsing.
std::size_t nesting_depth(std::string_view text);

}  // namespace velandro::fuzz
