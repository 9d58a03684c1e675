#pragma once

#include <string>
#include <vector>

namespace velandro::fuzz {

// The words of a libFuzzer dictionary (lines `name="..."`), unquoted; JSON strings among them
// lose their quotes too, so that the mutator can place them as keys or values.
std::vector<std::string> read_dictionary_words(const std::string& path);

}  // namespace velandro::fuzz
