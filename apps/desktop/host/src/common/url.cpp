/*
 * Splits an absolute URL into a Url by peeling one string_view from the outside in: scheme, then
 * fragment and query from the end, then authority and path, and last the user info, host and port
 * inside the authority. The order matters, since each cut removes delimiters that would mislead
 * the next one. The views point into a local cleaned copy, so every part is copied into the Url
 * before returning. Unreadable input yields nothing, not a partial result.
 */
#include "common/url.hpp"

#include <algorithm>
#include <cctype>

namespace velandro {
namespace {

// The cast comes first because std::tolower is undefined for negative char values, which bytes
// above 0x7F can be.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Characters no host may hold once parsed (the standard's forbidden host code points).
bool is_forbidden_host_char(char c) {
  static constexpr std::string_view forbidden = " #%/:<>?@[\\]^|\t\r\n";
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f ||
         forbidden.find(c) != std::string_view::npos;
}

// A scheme without an entry gives nothing, so its port is kept even when it is the usual one: ftp
// with port 21 keeps 21.
std::optional<unsigned> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// These schemes need a host, treat a backslash as a slash and get "/" for an empty path.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::string_view trim_c0(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  text = trim_c0(text);
  std::string cleaned;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  std::string_view rest = cleaned;

  auto colon = rest.find(':');
  // A colon at 0 means an empty scheme; refusing it also guarantees that front() below has a
  // character to read.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(rest.front()))) return std::nullopt;
  Url url;
  for (char c : rest.substr(0, colon)) {
    if (!is_scheme_char(c)) return std::nullopt;
    url.scheme.push_back(lower(c));
  }
  rest.remove_prefix(colon + 1);
  const bool special = is_special(url.scheme);

  // The fragment is cut before the query because a "?" after "#" belongs to the fragment: "a#b?c"
  // has no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  auto starts_authority = [&] {
    if (rest.size() >= 2 && (rest[0] == '/' || (special && rest[0] == '\\')) &&
        (rest[1] == '/' || (special && rest[1] == '\\')))
      return true;
    return false;
  };
  if (!starts_authority()) {
    if (special) return std::nullopt;  // http:foo and the like are not read here
    // Without an authority, as in "data:x", the remainder is the path and has_host stays false.
    url.path = std::string(rest);
    return url;
  }
  rest.remove_prefix(2);
  // With no slash left, end is npos: the authority takes the whole rest and the path starts out
  // empty.
  auto end = rest.find_first_of(special ? "/\\" : "/");
  std::string_view authority = rest.substr(0, end);
  url.path = end == std::string_view::npos ? "" : std::string(rest.substr(end));
  if (special && url.path.empty()) url.path.push_back('/');
  std::replace(url.path.begin(), url.path.end(), '\\', special ? '/' : '\\');

  // The last "@" ends the user info, so in "a@b@host" the host is "host" and the user name is
  // "a@b".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (auto sep = userinfo.find(':'); sep != std::string_view::npos) {
      url.username = std::string(userinfo.substr(0, sep));
      std::string password(userinfo.substr(sep + 1));
      // An empty password counts as none: "user:@host" leaves password unset.
      if (!password.empty()) url.password = std::move(password);
    } else {
      url.username = std::string(userinfo);
    }
  }

  std::string_view host = authority;
  std::string_view port;
  // A bracketed host holds colons of its own, so the port is looked for after "]": "[::1]:8080"
  // gives host "[::1]" and port "8080".
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
    host = host.substr(0, close + 1);
    url.host = std::string(host);
  } else {
    if (auto sep = host.rfind(':'); sep != std::string_view::npos) {
      port = host.substr(sep + 1);
      host = host.substr(0, sep);
    }
    for (char c : host) {
      if (is_forbidden_host_char(c)) return std::nullopt;
      url.host.push_back(special ? lower(c) : c);
    }
  }
  if (url.host.empty() && special) return std::nullopt;
  if (url.host.empty() && (!url.username.empty() || url.password || !port.empty()))
    return std::nullopt;
  url.has_host = true;

  if (!port.empty()) {
    // Five digits at most keeps stoul from overflowing; 65536 to 99999 still pass here and are
    // refused by the range check.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        }))
      return std::nullopt;
    unsigned value = static_cast<unsigned>(std::stoul(std::string(port)));
    if (value > 65535) return std::nullopt;
    // For http, "80" and "00080" both become 80 and leave port unset, while 8080 is stored.
    if (default_port(url.scheme) != value) url.port = value;
  }
  return url;
}

}  // namespace velandro
