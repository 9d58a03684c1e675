/*
 * Reads a dictionary line by line, takes the text between the first and last quote, decodes its
 * escapes and drops one further pair of quotes. Comments, lines without two quotes and empty words
 * are skipped, so an unreadable file gives an empty list.
 */
#include "fuzz/dictionary_words.hpp"

#include <fstream>

namespace velandro::fuzz {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& quoted) {
  std::string out;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    // A lone backslash at the end is kept as it is.
    if (quoted[i] != '\\' || i + 1 >= quoted.size()) {
      out.push_back(quoted[i]);
      continue;
    }
    char next = quoted[++i];
    if (next == 'x' && i + 2 < quoted.size() && hex_digit(quoted[i + 1]) >= 0 &&
        hex_digit(quoted[i + 2]) >= 0) {
      // For \x41 this is 4 * 16 + 1 = 65, the letter A.
      out.push_back(static_cast<char>(hex_digit(quoted[i + 1]) * 16 + hex_digit(quoted[i + 2])));
      i += 2;
    } else {
      out.push_back(next);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> read_dictionary_words(const std::string& path) {
  std::vector<std::string> words;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto open = line.find('"');
    auto close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    std::string word = unescape(line.substr(open + 1, close - open - 1));
    // Runs after unescaping, so "\"op\"" in the file ends up as op.
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
      word = word.substr(1, word.size() - 2);
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

}  // namespace velandro::fuzz
