#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velandro {

// The parts of an absolute URL that origin checks look at. Parsing follows the URL standard
// where it matters here: the scheme is lowercased; for http and https the host is lowercased
// and the default port dropped; other schemes keep host and port as written.
struct Url {
  std::string scheme;
  bool has_host = false;
  std::string username;
  std::optional<std::string> password;
  std::string host;
  std::optional<unsigned> port;
  std::string path;
  std::string query;
  std::string fragment;
};

// Nothing when the text is not an absolute URL this parser can read.
std::optional<Url> parse_url(std::string_view text);

}  // namespace velandro
